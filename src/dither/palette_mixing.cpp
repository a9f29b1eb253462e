/*
 * Devises plans from palette, parameters and colour alone, then caches one per colour cell in a
 * flat byte table that several threads may fill at once. The Knoll and Yliluoma searches finish
 * with RefineMean, which loses the slot order, and then SortLightestFirst, which sets it; the
 * nearest-entry plan skips both. In MixingPlans a cell goes from empty to building to ready: the
 * thread that wins the exchange on its state writes the slots and only then publishes them. A
 * lookup that loses works out the same plan for itself instead of waiting. Cells holding an
 * entry's own colour stay on the slow path.
 */
#include "dither/palette_mixing.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "base/thread_budget.h"

namespace tramelle {
namespace {

LinearRgb Plus(const LinearRgb& p, const LinearRgb& q) { return {p.r + q.r, p.g + q.g, p.b + q.b}; }
LinearRgb Minus(const LinearRgb& p, const LinearRgb& q) {
  return {p.r - q.r, p.g - q.g, p.b - q.b};
}
LinearRgb Times(const LinearRgb& p, float f) { return {p.r * f, p.g * f, p.b * f}; }

// Lightest first, the lower index on a tie.
void SortLightestFirst(const PaletteSpace& palette, MixingPlan& plan) {
  std::stable_sort(plan.entries.begin(), plan.entries.begin() + plan.slot_count,
                   [&](std::uint8_t p, std::uint8_t q) {
                     const float lp = palette.oklab(p).l;
                     const float lq = palette.oklab(q).l;
                     // The index breaks ties, so the order is total and the sorted plan depends
                     // only on how often each entry occurs.
                     if (lp != lq) return lp > lq;
                     return p < q;
                   });
}

// Bounds the search in RefineMean: with 64 different entries held, a round tries at most 64 * 16
// moves, however large the palette is.
constexpr int kMoveTargets = 16;

float SquaredDistance(const LinearRgb& p, const LinearRgb& q) {
  const LinearRgb d = Minus(p, q);
  return d.r * d.r + d.g * d.g + d.b * d.b;
}

// Moves one slot at a time to the entry that brings the plan's mean nearest
// to the colour in linear light, while that helps.
void RefineMean(const PaletteSpace& palette, const LinearRgb& colour, MixingPlan& plan) {
  // Sums are compared against the colour times the slots: no division.
  const LinearRgb target = Times(colour, static_cast<float>(plan.slot_count));
  LinearRgb sum;
  for (int s = 0; s < plan.slot_count; ++s) {
    sum = Plus(sum, palette.linear(plan.entries[static_cast<std::size_t>(s)]));
  }
  // Both sides are scaled by the slot count, so these distances are its square times those of the
  // means. They may be compared with each other but not with distances taken elsewhere.
  float current = SquaredDistance(sum, target);
  // The entries a slot may move to: all of a small palette, else the
  // kMoveTargets nearest to the colour.
  std::vector<int> targets(static_cast<std::size_t>(palette.size()));
  for (int k = 0; k < palette.size(); ++k) targets[static_cast<std::size_t>(k)] = k;
  if (palette.size() > kMoveTargets) {
    const Oklab lab = OklabOf(colour);
    const auto nearer = [&](int p, int q) {
      const float dp = OklabDistanceSquared(palette.oklab(p), lab);
      const float dq = OklabDistanceSquared(palette.oklab(q), lab);
      return dp != dq ? dp < dq : p < q;
    };
    std::partial_sort(targets.begin(), targets.begin() + kMoveTargets, targets.end(), nearer);
    targets.resize(kMoveTargets);
  }
  // The plan as a count of each entry: the slots are sorted afterwards, so
  // only how often an entry appears matters here.
  std::array<int, kMaxPaletteSize> counts{};
  // The counts add up to slot_count, and each move below takes one and gives one, so the total
  // holds until the slots are written back.
  for (int s = 0; s < plan.slot_count; ++s) ++counts[plan.entries[static_cast<std::size_t>(s)]];
  // A move is made only if it strictly lowers the distance, so no arrangement comes back; the
  // round limit bounds the work on top of that.
  for (int round = 0; round < plan.slot_count; ++round) {
    int best_from = -1;
    int best_to = 0;
    float best = current;
    for (int from = 0; from < palette.size(); ++from) {
      if (counts[static_cast<std::size_t>(from)] == 0) continue;
      for (const int k : targets) {
        if (k == from) continue;
        const LinearRgb moved = Plus(sum, Minus(palette.linear(k), palette.linear(from)));
        const float d = SquaredDistance(moved, target);
        // Being strict, this keeps the first of equal moves: the lowest `from`, then the earliest
        // target. That keeps the plan the same on every call, which the threads devising their own
        // copies rely on.
        if (d < best) {
          best = d;
          best_from = from;
          best_to = k;
        }
      }
    }
    if (best_from < 0) break;
    sum = Plus(sum, Minus(palette.linear(best_to), palette.linear(best_from)));
    --counts[static_cast<std::size_t>(best_from)];
    ++counts[static_cast<std::size_t>(best_to)];
    current = best;
  }
  // Writes the plan back in index order, filling exactly slot_count places. Callers have to sort
  // afterwards if the slots are to run from light to dark.
  int slot = 0;
  for (int k = 0; k < palette.size(); ++k) {
    for (int n = 0; n < counts[static_cast<std::size_t>(k)]; ++n) {
      plan.entries[static_cast<std::size_t>(slot++)] = static_cast<std::uint8_t>(k);
    }
  }
}

// After i slots the error is i * colour minus the sum of the chosen entries, so later choices make
// up for earlier ones. Example with linear black 0 and white 1, grey 0.25 and 4 slots: Oklab
// lightness is about 0.63, so white comes first and the error is -0.75; the next sums are -0.5,
// -0.25 and 0, all black. One white in four has the mean 0.25.
MixingPlan KnollPlan(const PaletteSpace& palette, int slot_count, const LinearRgb& colour) {
  MixingPlan plan;
  plan.slot_count = slot_count;
  LinearRgb error;
  for (int i = 0; i < slot_count; ++i) {
    // Only the colour searched for is clamped. The error itself stays whole, otherwise it would no
    // longer equal what the chosen entries leave.
    const int k = palette.Nearest(OklabOf(palette.ClampToBox(Plus(colour, error))));
    plan.entries[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(k);
    error = Plus(error, Minus(colour, palette.linear(k)));
  }
  RefineMean(palette, colour, plan);
  SortLightestFirst(palette, plan);
  return plan;
}

// Greedy: each pass tries every entry at each allowed count and keeps the pair with the nearest
// mean. A plan of 16 takes at least five passes, adding 1, 1, 2, 4 and 8 slots.
MixingPlan YliluomaPlan(const PaletteSpace& palette, int slot_count, const LinearRgb& colour) {
  MixingPlan plan;
  plan.slot_count = slot_count;
  const Oklab target = OklabOf(colour);
  LinearRgb so_far;
  int total = 0;
  while (total < slot_count) {
    // At least 1 inside the loop, so every pass advances, and never more than the free slots: with
    // 12 of 16 filled the limit is 4, and counts 1, 2 and 4 are tried.
    const int most = std::min(std::max(1, total), slot_count - total);
    float least = 1e30f;
    int chosen = 0;
    int amount = 1;
    for (int k = 0; k < palette.size(); ++k) {
      for (int p = 1; p <= most; p *= 2) {
        const LinearRgb sum = Plus(so_far, Times(palette.linear(k), static_cast<float>(p)));
        const Oklab mean = OklabOf(Times(sum, 1.0f / static_cast<float>(total + p)));
        const float penalty = OklabDistanceSquared(mean, target);
        // On equal penalties the lower entry wins, and for one entry the smaller count, which
        // leaves more slots open for later passes.
        if (penalty < least) {
          least = penalty;
          chosen = k;
          amount = p;
        }
      }
    }
    for (int j = 0; j < amount; ++j) {
      plan.entries[static_cast<std::size_t>(total + j)] = static_cast<std::uint8_t>(chosen);
    }
    so_far = Plus(so_far, Times(palette.linear(chosen), static_cast<float>(amount)));
    total += amount;
  }
  RefineMean(palette, colour, plan);
  SortLightestFirst(palette, plan);
  return plan;
}

// The offsets fall from positive to negative and cancel out over the plan: with 2 slots and
// strength 0.5 they are +0.125 and -0.125. The slots therefore already run from the lightened
// colour to the darkened one and are not sorted. At strength 0 every slot takes the entry nearest
// to the colour itself.
MixingPlan NearestPlan(const PaletteSpace& palette, int slot_count, float strength,
                       const LinearRgb& colour) {
  MixingPlan plan;
  plan.slot_count = slot_count;
  for (int i = 0; i < slot_count; ++i) {
    const float offset =
        strength * (1.0f - 2.0f * (static_cast<float>(i) + 0.5f) / static_cast<float>(slot_count)) /
        2.0f;
    const LinearRgb moved{colour.r + offset, colour.g + offset, colour.b + offset};
    plan.entries[static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(palette.Nearest(OklabOf(palette.ClampToBox(moved))));
  }
  return plan;
}

// A multiplier under which no two different colours of `shown` share a
// bucket (detail::OwnBucket), with each bucket's first entry; 0 when none of
// the multipliers tried parts them.
std::uint32_t OwnColourBuckets(std::span<const ColourWord> shown,
                               std::array<std::uint32_t, detail::kOwnBuckets>& own_entry) {
  constexpr int kTries = 4096;
  std::uint32_t multiplier = 0x9E3779B1u;
  // The start is odd and the step even, so every multiplier tried is odd, also after wrapping
  // round 32 bits. None can be 0, which leaves 0 free to mean failure.
  for (int attempt = 0; attempt < kTries; ++attempt, multiplier += 0x6A09E66Eu) {
    std::array<int, detail::kOwnBuckets> first;
    first.fill(-1);
    bool parted = true;
    for (std::size_t k = 0; parted && k < shown.size(); ++k) {
      int& held = first[detail::OwnBucket(shown[k], multiplier)];
      if (held < 0) {
        held = static_cast<int>(k);
      } else {
        // Entries with the same shown colour may share a bucket. The first index stays, the one
        // SlowEntryAt also returns for that colour.
        parted = shown[static_cast<std::size_t>(held)] == shown[k];
      }
    }
    if (!parted) continue;
    for (std::size_t b = 0; b < own_entry.size(); ++b) {
      // An empty bucket names entry 0, so a bucket gives only a candidate: the colour still has to
      // be compared with that entry's.
      own_entry[b] = static_cast<std::uint32_t>(std::max(first[b], 0));
    }
    return multiplier;
  }
  return 0;
}

// lin of a stored value that may fall between two (the sRGB transfer
// function of v / 255).
float LinearOfLevel(double v) {
  const double c = v / 255.0;
  return static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

}  // namespace

// The result depends on nothing but the arguments, so threads may devise the same cell
// independently and agree. The slot count must lie within the asserted range, since a plan has
// room for only kMaxPlanSlots entries.
MixingPlan DeviseMixingPlan(const PaletteSpace& palette, const MixParams& params,
                            const LinearRgb& colour) {
  assert(params.slot_count >= kMinPlanSlots && params.slot_count <= kMaxPlanSlots);
  switch (params.mix) {
    case PaletteMix::kKnoll:
      return KnollPlan(palette, params.slot_count, colour);
    case PaletteMix::kYliluoma:
      return YliluomaPlan(palette, params.slot_count, colour);
    case PaletteMix::kNearest:
      return NearestPlan(palette, params.slot_count, params.strength, colour);
  }
  // Reached only by a value outside the enumerators, which is treated as kKnoll.
  return KnollPlan(palette, params.slot_count, colour);
}

// The block comes from calloc, so it has to go back through free rather than delete.
void MixingPlans::FreeDeleter::operator()(std::uint8_t* p) const noexcept { std::free(p); }

MixingPlans::MixingPlans(const Palette& palette, const MixParams& params)
    : space_(palette),
      params_(params),
      state_(std::make_unique<std::atomic<std::uint8_t>[]>(static_cast<std::size_t>(kCells))),
      ready_(
          std::make_unique<std::atomic<std::uint32_t>[]>(static_cast<std::size_t>(kCells / 32))) {
  assert(params.slot_count >= kMinPlanSlots && params.slot_count <= kMaxPlanSlots);
  for (std::uint32_t v = 0; v < 256; ++v) {
    const std::uint32_t q = detail::CellLevel(v);
    cell_red_[v] = detail::CellBits(q, 0);
    cell_green_[v] = detail::CellBits(q, 1);
    cell_blue_[v] = detail::CellBits(q, 2);
  }
  // calloc leaves the pages of a large block to the system's zero pages
  // until they are written. The plans start on a cache line, so that a plan
  // is one line.
  constexpr std::size_t kLine = 64;
  // The plans take 262144 * 64 bytes, 16 MiB of address space; the extra kLine bytes leave room to
  // move the start up to a line boundary.
  plan_memory_.reset(static_cast<std::uint8_t*>(std::calloc(
      static_cast<std::size_t>(kCells) * kMaxPlanSlots + detail::kPlanTail + kLine, 1)));
  if (!plan_memory_) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(plan_memory_.get());
  // If the block starts 16 bytes past a boundary this skips 48. The outer remainder turns a skip
  // of 64 into 0 when it is already aligned. plan_memory_ remains the owner; plans_ only points
  // into it.
  plans_ = plan_memory_.get() + ((kLine - start % kLine) % kLine);
  // Small palettes leave high bits of a slot byte free for marks. Larger ones keep both marks 0
  // and entry_bits_ at 0xFF, as the whole byte may be needed for the index.
  if (space_.size() <= detail::kMarkedEntries) {
    devised_mark_ = detail::kPlanDevisedBit;
    entry_bits_ = static_cast<std::uint8_t>(~detail::kPlanDevisedBit);
  }
  // Has to follow the block above, so that its mask is the one that stands when both conditions
  // hold.
  if (space_.size() <= detail::kComparedEntries) {
    holds_entry_mark_ = detail::kPlanHoldsEntryBit;
    entry_bits_ = static_cast<std::uint8_t>(detail::kComparedEntries - 1);
  }
  for (int k = 0; k < space_.size(); ++k) {
    // Flags the cell while leaving it empty, so its plan can still be devised for the other
    // colours in it. Relaxed is enough because no other thread has the object yet.
    state_[CellOf(space_.shown(k))].store(kHoldsEntry, std::memory_order_relaxed);
    shown_[static_cast<std::size_t>(k)] = space_.shown(k);
  }
  if (space_.size() <= detail::kComparedEntries) {
    own_multiplier_ = OwnColourBuckets(
        std::span(shown_).first(static_cast<std::size_t>(space_.size())), own_entry_);
  }
}

LinearRgb MixingPlans::CellColour(std::size_t cell) {
  const auto level = [cell](int channel) {
    const std::uint32_t q = detail::CellLevelOf(static_cast<std::uint32_t>(cell), channel);
    // A level can fall between stored values: level 3 is 3 * 255 / 63, about 12.14, hence the
    // double.
    return LinearOfLevel(static_cast<double>(q) * 255.0 / (kCellLevels - 1));
  };
  return {level(0), level(1), level(2)};
}

// Call only after the slots are written: the release stores pair with the acquire loads of
// readers, who may read the plan as soon as they see either mark. `state` is the value from before
// kBuilding was set.
void MixingPlans::MarkReady(std::size_t cell, std::uint8_t state) const {
  state_[cell].store(static_cast<std::uint8_t>((state & kHoldsEntry) | kReady),
                     std::memory_order_release);
  if ((state & kHoldsEntry) == 0) {
    // 32 cells share a word, so the bit is set atomically; a plain store could lose a neighbour's.
    // Cell 70, for instance, is bit 6 of word 2.
    ready_[cell >> 5].fetch_or(std::uint32_t{1} << (cell & 31u), std::memory_order_release);
  }
  devised_.fetch_add(1, std::memory_order_relaxed);
}

// The marks go into the same byte as the entry, so readers must apply entry_bits_. Slots past
// slot_count keep their zeros.
void MixingPlans::StorePlan(const MixingPlan& devised, std::uint8_t state,
                            std::uint8_t* plan) const {
  const std::uint8_t mark = (state & kHoldsEntry) != 0
                                ? static_cast<std::uint8_t>(devised_mark_ | holds_entry_mark_)
                                : devised_mark_;
  for (int s = 0; s < devised.slot_count; ++s) {
    plan[s] = static_cast<std::uint8_t>(devised.entries[static_cast<std::size_t>(s)] | mark);
  }
}

void MixingPlans::DeviseCell(std::size_t cell) const {
  std::uint8_t state = state_[cell].load(std::memory_order_acquire);
  // A successful exchange leaves `state` at its old value, without kBuilding, as StorePlan and
  // MarkReady expect. The strong form matters: a spurious failure would leave the cell undevised.
  if ((state & kStateBits) != kEmpty ||
      !state_[cell].compare_exchange_strong(state, static_cast<std::uint8_t>(state | kBuilding),
                                            std::memory_order_acquire)) {
    return;
  }
  const MixingPlan devised = DeviseMixingPlan(space_, params_, CellColour(cell));
  StorePlan(devised, state, plans_ + cell * kMaxPlanSlots);
  MarkReady(cell, state);
}

void MixingPlans::Devise(std::span<const ColourWord> colours, int threads) const {
  // Plans are worth a thread each from this many on.
  constexpr std::size_t kPlansPerThread = 256;
  std::vector<bool> wanted(static_cast<std::size_t>(kCells));
  std::vector<std::uint32_t> cells;
  for (const ColourWord c : colours) {
    const std::size_t cell = CellOf(c);
    // Listing each cell once keeps the bands from competing for the same plan.
    if (wanted[cell]) continue;
    wanted[cell] = true;
    if ((state_[cell].load(std::memory_order_acquire) & kStateBits) == kEmpty) {
      cells.push_back(static_cast<std::uint32_t>(cell));
    }
  }
  int bands = threads;
  if (threads == kAutoThreads) {
    const auto hardware = static_cast<std::size_t>(HardwareThreads());
    // 600 cells give 600 / 256 + 1 = 3 threads, if the hardware has that many.
    bands = static_cast<int>(std::min(hardware, cells.size() / kPlansPerThread + 1));
  }
  // Also brings a caller's count into range; the inner max keeps the upper bound at 1 or more when
  // no cell needs a plan.
  bands = std::clamp(bands, 1, std::max(1, static_cast<int>(cells.size())));
  const int count = static_cast<int>(cells.size());
  detail::RenderInBands(count, std::min(bands, std::max(count, 1)), [&](int first, int end) {
    for (int k = first; k < end; ++k) DeviseCell(cells[static_cast<std::size_t>(k)]);
  });
}

// The result borrows this object's tables and `written`, so both must outlive it. The assertions
// back the cast of the atomic words to plain ones and the stride the loops step by.
detail::PlanLookup MixingPlans::Lookup(const std::array<ColourWord, 256>& written) const {
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                std::atomic<std::uint32_t>::is_always_lock_free);
  static_assert(kMaxPlanSlots == detail::kPlanStride);
  return {.plans = plans_,
          .ready = reinterpret_cast<const std::uint32_t*>(ready_.get()),
          .shown = shown_.data(),
          .cell_red = cell_red_.data(),
          .cell_green = cell_green_.data(),
          .cell_blue = cell_blue_.data(),
          .written = written.data(),
          .entries = space_.size(),
          .own_multiplier = own_multiplier_,
          .own_entry = own_entry_.data()};
}

int MixingPlans::SlowEntryAt(ColourWord c, std::size_t cell, int slot) const {
  std::uint8_t state = state_[cell].load(std::memory_order_acquire);
  // Checked before the plan, since a ready plan belongs to the cell's representative, not to the
  // entry's exact colour. The flag is set at construction and kept through every state.
  if ((state & kHoldsEntry) != 0) {
    for (int k = 0; k < space_.size(); ++k) {
      if (space_.shown(k) == c) return k;
    }
  }
  std::uint8_t* plan = plans_ + cell * kMaxPlanSlots;
  if ((state & kStateBits) == kReady) return plan[slot] & entry_bits_;
  // If the exchange fails, the fall-through below devises a local copy, even if the plan has
  // become ready meanwhile. That copy carries no marks, so it is returned unmasked.
  if ((state & kStateBits) == kEmpty &&
      state_[cell].compare_exchange_strong(state, static_cast<std::uint8_t>(state | kBuilding),
                                           std::memory_order_acquire)) {
    const MixingPlan devised = DeviseMixingPlan(space_, params_, CellColour(cell));
    StorePlan(devised, state, plan);
    MarkReady(cell, state);
    return plan[slot] & entry_bits_;
  }
  // Another thread is devising this plan: the same plan, worked out here.
  return DeviseMixingPlan(space_, params_, CellColour(cell))
      .entries[static_cast<std::size_t>(slot)];
}

// Goes through EntryAtSlot for each slot, so an entry's own colour gives the same index
// throughout, and an empty cell is devised at the first slot and read for the rest.
MixingPlan MixingPlans::PlanOf(ColourWord c) const {
  MixingPlan plan;
  plan.slot_count = params_.slot_count;
  for (int s = 0; s < plan.slot_count; ++s) {
    plan.entries[static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(EntryAtSlot(c, s));
  }
  return plan;
}

std::string_view PaletteMixName(PaletteMix mix) {
  switch (mix) {
    case PaletteMix::kKnoll:
      return "knoll";
    case PaletteMix::kYliluoma:
      return "yliluoma";
    case PaletteMix::kNearest:
      return "nearest";
  }
  return "knoll";
}

}  // namespace tramelle
