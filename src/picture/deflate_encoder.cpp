#include "picture/internal/deflate_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>

#include "picture/internal/deflate_huffman.h"

namespace tramelle::detail {
namespace {

constexpr std::size_t kWindow = 32768;  // the farthest a match may reach back
constexpr std::uint32_t kMinMatch = 3;
constexpr std::uint32_t kMaxMatch = 258;
// The buffer: the window behind the parse position, and input ahead of it.
constexpr std::size_t kBufferSize = 4 * kWindow;
constexpr std::size_t kPadding = 16;  // word reads past the end stay inside
constexpr int kHashBits = 15;
// The key of the long hash chain: positions whose next 8 bytes agree (but
// for collisions of the hash). In dithered pictures the short chain is
// full of matches a period long; most bytes are covered by matches of 8 to
// 64 bytes, which this chain finds in a few steps.
constexpr std::size_t kLongKey = 8;
// The key of the short chain. Matches of 3 bytes are rare in these rows and
// seldom shorter than their literals; a key of 4 keeps the chain to the
// candidates that can pay.
constexpr std::size_t kShortKey = 4;
// Bytes that must follow a position before it is parsed (unless the input
// has ended): a longest match from it and from the next one, as the lazy
// look ahead tries, and the long key of every position a match covers. The
// parse then never depends on where the input was cut.
constexpr std::size_t kLookahead = kMaxMatch + kLongKey + 2;
constexpr std::int32_t kNil = -1;
// A block ends after this many literals and matches. Longer blocks spend
// less on code tables but fit their codes less closely to changing data.
constexpr std::size_t kBlockSymbols = 16384;
// From a match of kLongKey bytes at a position on, the look ahead to the
// next one searches half as far, from this length on a quarter as far.
constexpr std::uint32_t kGoodLength = 16;
// The positions inside a match this long go into the long chain only.
constexpr std::uint32_t kLongOnlyInside = 32;
// A match of the shortest length this far back costs more than its literals.
constexpr std::uint32_t kTooFar = 4096;

constexpr int kLiteralLengthCodes = 286;
constexpr int kDistanceCodes = 30;
constexpr int kEndOfBlock = 256;
constexpr int kLongestCode = 15;
constexpr int kLongestLengthCode = 7;  // of the code that codes the code lengths

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                         4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                         9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block lists the lengths of the code-length code.
constexpr std::array<std::uint8_t, 19> kLengthCodeOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// The length code (0..28) of each match length 0..258, from kLengthBase.
constexpr std::array<std::uint8_t, kMaxMatch + 1> kLengthCodeOf = [] {
  std::array<std::uint8_t, kMaxMatch + 1> table{};
  for (std::size_t code = 0; code < kLengthBase.size(); ++code) {
    for (std::uint32_t n = kLengthBase[code]; n <= kMaxMatch; ++n)
      table[n] = static_cast<std::uint8_t>(code);
  }
  return table;
}();
// The distance code of distance d: kNearDistanceCode[d - 1] up to 256,
// kFarDistanceCode[(d - 1) >> 7] beyond.
constexpr std::uint8_t DistanceCodeBySearch(std::uint32_t distance) {
  std::size_t code = 0;
  while (code + 1 < kDistanceBase.size() && kDistanceBase[code + 1] <= distance) ++code;
  return static_cast<std::uint8_t>(code);
}
constexpr std::array<std::uint8_t, 256> kNearDistanceCode = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::uint32_t d = 1; d <= 256; ++d) table[d - 1] = DistanceCodeBySearch(d);
  return table;
}();
constexpr std::array<std::uint8_t, 256> kFarDistanceCode = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::uint32_t k = 0; k < 256; ++k) table[k] = DistanceCodeBySearch((k << 7) + 1);
  return table;
}();
static_assert(kLengthCodeOf[3] == 0 && kLengthCodeOf[257] == 27 && kLengthCodeOf[258] == 28);
static_assert(kNearDistanceCode[255] == 15 && kFarDistanceCode[255] == 29);

int DistanceCode(std::uint32_t distance) {
  return distance <= 256 ? kNearDistanceCode[distance - 1] : kFarDistanceCode[(distance - 1) >> 7];
}

std::uint16_t Load16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// How many bytes from `a` and `b` on agree, up to `limit`.
std::uint32_t MatchLength(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t limit) {
  std::uint32_t n = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; n + 8 <= limit; n += 8) {
      const std::uint64_t differ = Load64(a + n) ^ Load64(b + n);
      if (differ != 0) return n + static_cast<std::uint32_t>(std::countr_zero(differ)) / 8;
    }
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// The hash of the kShortKey bytes at `p`.
std::uint32_t HashShort(const std::uint8_t* p) {
  static_assert(kShortKey == sizeof(std::uint32_t));
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return (v * 0x9E3779B1u) >> (32 - kHashBits);
}

// The hash of the kLongKey bytes at `p`.
std::uint32_t HashLong(const std::uint8_t* p) {
  static_assert(kLongKey == sizeof(std::uint64_t));
  std::uint64_t v = Load64(p);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return static_cast<std::uint32_t>((v * 0x9E3779B97F4A7C15u) >> (64 - kHashBits));
}

// Bits sent least significant first, whole bytes appended to `bytes`.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

  // n <= 32.
  void Put(std::uint32_t bits, int n) {
    pending_ |= static_cast<std::uint64_t>(bits) << count_;
    count_ += n;
    if (count_ >= 32) {
      const std::size_t at = bytes_.size();
      bytes_.resize(at + 4);
      for (int k = 0; k < 4; ++k)
        bytes_[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(pending_ >> (8 * k));
      pending_ >>= 32;
      count_ -= 32;
    }
  }
  // Pads with zero bits to a whole byte and sends what is pending.
  void AlignToByte() {
    count_ = (count_ + 7) & ~7;
    while (count_ > 0) {
      bytes_.push_back(static_cast<std::uint8_t>(pending_));
      pending_ >>= 8;
      count_ -= 8;
    }
  }
  // Bits already pending beyond whole bytes, 0..7 (after a flush).
  int BitsIntoByte() const { return count_ & 7; }
  // After AlignToByte.
  void PutBytes(const std::uint8_t* data, std::size_t n) {
    bytes_.insert(bytes_.end(), data, data + n);
  }

 private:
  std::vector<std::uint8_t>& bytes_;
  std::uint64_t pending_ = 0;
  int count_ = 0;
};

struct Match {
  std::uint32_t length = 0;  // 0: none
  std::uint32_t distance = 0;
};

// A literal (distance 0) or a match, as the block holds it until it is sent.
struct Symbol {
  std::uint16_t value;  // the literal byte, or the match length
  std::uint16_t distance;
};

// A code: its lengths and its bit-reversed codes.
template <std::size_t N>
struct Code {
  std::array<std::uint8_t, N> lengths{};
  std::array<std::uint16_t, N> codes{};

  void Build(std::array<std::uint32_t, N> counts, int max_length) {
    // Two symbols at least, as zlib does: not every inflater takes a code
    // of one symbol.
    auto used = std::count_if(counts.begin(), counts.end(), [](std::uint32_t c) { return c != 0; });
    for (std::size_t s = 0; used < 2 && s < N; ++s) {
      if (counts[s] == 0) {
        counts[s] = 1;
        ++used;
      }
    }
    HuffmanLengths(counts, max_length, lengths);
    HuffmanCodes(lengths, codes);
  }
};

// The code lengths of the two codes of a dynamic block as deflate sends
// them: run-length coded by symbols 0..18, 16-18 with extra bits.
struct LengthRuns {
  std::vector<std::uint8_t> symbols;
  std::vector<std::uint8_t> extras;
  std::array<std::uint32_t, 19> counts{};

  void Add(std::uint8_t symbol, std::uint8_t extra) {
    symbols.push_back(symbol);
    extras.push_back(extra);
    ++counts[symbol];
  }
  void Encode(std::span<const std::uint8_t> lengths) {
    for (std::size_t i = 0; i < lengths.size();) {
      const std::uint8_t length = lengths[i];
      std::size_t run = 1;
      while (i + run < lengths.size() && lengths[i + run] == length) ++run;
      i += run;
      if (length == 0) {
        while (run >= 11) {
          const std::size_t n = std::min<std::size_t>(run, 138);
          Add(18, static_cast<std::uint8_t>(n - 11));
          run -= n;
        }
        if (run >= 3) {
          Add(17, static_cast<std::uint8_t>(run - 3));
          run = 0;
        }
      } else {
        Add(length, 0);
        --run;
        while (run >= 3) {
          const std::size_t n = std::min<std::size_t>(run, 6);
          Add(16, static_cast<std::uint8_t>(n - 3));
          run -= n;
        }
      }
      for (; run > 0; --run) Add(length, 0);
    }
  }
};

constexpr std::array<std::uint8_t, 19> kLengthRunExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                              0, 0, 0, 0, 0, 0, 2, 3, 7};

// The fixed code of deflate.
struct FixedCodes {
  Code<288> literal_length;
  Code<32> distance;
  FixedCodes() {
    for (std::size_t s = 0; s < 288; ++s)
      literal_length.lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    distance.lengths.fill(5);
    HuffmanCodes(literal_length.lengths, literal_length.codes);
    HuffmanCodes(distance.lengths, distance.codes);
  }
};

}  // namespace

struct DeflateEncoder::State {
  State(DeflateSettings s, Wrapping w) : settings(std::move(s)), wrapping(w), writer(out) {
    buffer.assign(kBufferSize + kPadding, 0);
    head.assign(std::size_t{1} << kHashBits, kNil);
    previous.assign(kWindow, 0);
    long_head.assign(std::size_t{1} << kHashBits, kNil);
    long_previous.assign(kWindow, 0);
    long_run.assign(kWindow, 0);
    symbols.reserve(kBlockSymbols);
    if (wrapping == Wrapping::kRaw) return;
    // zlib's header: deflate, a 32 KiB window, the most compressing kind.
    writer.Put(0x78, 8);
    writer.Put(0xDA, 8);
  }

  // The dictionary sits at the start of the buffer, parsed already; its
  // positions go into the hash chains once the bytes that follow them are
  // there, as every parsed position does.
  void SetDictionary(std::span<const std::uint8_t> dictionary) {
    assert(end == 0);
    if (dictionary.size() > kWindow) dictionary = dictionary.last(kWindow);
    if (!dictionary.empty()) std::memcpy(buffer.data(), dictionary.data(), dictionary.size());
    end = pos = inserted = dictionary.size();
    block_start = static_cast<std::int64_t>(pos);
    unlinked = 0;
    dictionary_end = pos;
  }

  void Write(std::span<const std::uint8_t> bytes) {
    assert(!finished);
    if (bytes.empty()) return;
    // A raw piece's checksum is its caller's.
    if (wrapping == Wrapping::kZlib) adler = adler32_z(adler, bytes.data(), bytes.size());
    while (!bytes.empty()) {
      if (end == kBufferSize) Slide();
      const std::size_t n = std::min(bytes.size(), kBufferSize - end);
      std::memcpy(buffer.data() + end, bytes.data(), n);
      end += n;
      bytes = bytes.subspan(n);
      Parse(false);
    }
  }

  void Finish() {
    assert(!finished);
    Parse(true);
    SendBlock(true);
    writer.AlignToByte();
    if (wrapping == Wrapping::kZlib) {
      for (int shift = 24; shift >= 0; shift -= 8) writer.Put((adler >> shift) & 0xFF, 8);
      writer.AlignToByte();
    }
    finished = true;
  }

  void FinishWithSyncFlush() {
    assert(!finished && wrapping == Wrapping::kRaw);
    Parse(true);
    SendBlock(false);
    writer.Put(0, 3);  // a stored block, not the last
    writer.AlignToByte();
    writer.Put(0x0000, 16);
    writer.Put(0xFFFF, 16);
    writer.AlignToByte();
    finished = true;
  }

  // Drops what lies more than a window behind the parse position. Called
  // only with a full buffer, so at positions that the input decides.
  void Slide() {
    const std::size_t shift = pos - kWindow;
    std::memmove(buffer.data(), buffer.data() + shift, end - shift);
    end -= shift;
    pos -= shift;
    inserted -= shift;
    unlinked -= std::min(unlinked, shift);
    dictionary_end -= std::min(dictionary_end, shift);
    base += shift;
    block_start -= static_cast<std::int64_t>(shift);
    if (cached_at >= static_cast<std::int64_t>(shift)) {
      cached_at -= static_cast<std::int64_t>(shift);
    } else {
      cached_at = -1;
    }
    const auto s = static_cast<std::int32_t>(shift);
    for (std::int32_t& p : head) p = p >= s ? p - s : kNil;
    for (std::int32_t& p : long_head) p = p >= s ? p - s : kNil;
  }

  // The link from `at` back to the position `first` held, and `at` first.
  static void Link(std::size_t at, std::int32_t& first, std::uint16_t& link) {
    const std::size_t back = at - static_cast<std::size_t>(first);
    link = first == kNil || back > kWindow ? 0 : static_cast<std::uint16_t>(back);
    first = static_cast<std::int32_t>(at);
  }

  // `at` into the long chain, and into the short one unless `long_only`.
  void Insert(std::size_t at, bool long_only = false) {
    if (at + kShortKey > end) return;
    const std::size_t slot = (base + at) & (kWindow - 1);
    if (!long_only) Link(at, head[HashShort(buffer.data() + at)], previous[slot]);
    if (at + kLongKey > end) return;
    std::uint16_t& link = long_previous[slot];
    Link(at, long_head[HashLong(buffer.data() + at)], link);
    // A link of at most kLongKey bytes back overlaps the key it leads to:
    // the bytes between repeat at that period, and a link as long again
    // before it continues the run.
    std::uint16_t run = 0;
    if (link != 0 && link <= kLongKey) {
      const std::size_t before = (slot - link) & (kWindow - 1);
      run =
          long_previous[before] == link
              ? static_cast<std::uint16_t>(std::min<std::size_t>(link + long_run[before], kWindow))
              : link;
    }
    long_run[slot] = run;
  }

  // The longest match at `at` that is longer than `to_beat`, all positions
  // before it in the hash chains; with `effort_shift`, each chain is walked
  // for 2^-effort_shift of its steps.
  Match Search(std::size_t at, std::uint32_t to_beat = kMinMatch - 1, int effort_shift = 0) const {
    const auto limit = static_cast<std::uint32_t>(std::min<std::size_t>(kMaxMatch, end - at));
    if (limit < kMinMatch || limit <= to_beat) return {};
    const std::uint8_t* here = buffer.data() + at;
    const auto reach = static_cast<std::uint32_t>(std::min(kWindow, at));
    Match best{to_beat, 0};
    const auto consider = [&](std::uint32_t distance) {
      if (distance > reach) return;
      const std::uint8_t* there = here - distance;
      // A longer match agrees on the byte past the best one and the one
      // before it (best.length is at least 2).
      if (Load16(there + best.length - 1) != Load16(here + best.length - 1)) return;
      const std::uint32_t length = MatchLength(there, here, limit);
      if (length > best.length) best = {length, distance};
    };
    const auto nice = std::min<std::uint32_t>(limit, static_cast<std::uint32_t>(settings.nice));
    for (const std::uint32_t d : recent) {
      if (d != 0) consider(d);
    }
    // A link that was overwritten by a later position leads elsewhere;
    // whatever it leads to is checked byte by byte, and is the same for the
    // same input.
    const auto walk = [&](std::int32_t first, const std::vector<std::uint16_t>& links, int steps) {
      if (first == kNil) return;
      std::size_t distance = at - static_cast<std::size_t>(first);
      for (; steps > 0 && distance <= reach && best.length < nice; --steps) {
        consider(static_cast<std::uint32_t>(distance));
        const std::uint16_t back = links[(base + at - distance) & (kWindow - 1)];
        if (back == 0) break;
        distance += back;
      }
    };
    // The entries of a run that repeats at a period of at most kLongKey
    // bytes match the bytes here up to where they stop following the
    // period, or to where the run ends: all as far as the youngest when
    // that is where these bytes stop, and the older the farther when the
    // run ends first, but for the one entry whose run ends where these
    // bytes stop, which may match on past both. Of each run the youngest,
    // the oldest and that one are tried.
    const auto try_length = [&](std::uint32_t distance) -> std::uint32_t {
      const std::uint32_t length = MatchLength(here - distance, here, limit);
      if (length > best.length) best = {length, distance};
      return length;
    };
    const auto walk_runs = [&](std::int32_t first, int steps) {
      if (first == kNil) return;
      std::size_t distance = at - static_cast<std::size_t>(first);
      for (; steps > 0 && distance <= reach && best.length < nice; --steps) {
        std::size_t slot = (base + at - distance) & (kWindow - 1);
        const std::uint16_t run = long_run[slot];
        if (run == 0) {
          consider(static_cast<std::uint32_t>(distance));
        } else {
          const std::uint32_t youngest = try_length(static_cast<std::uint32_t>(distance));
          const std::size_t oldest = distance + run;
          if (oldest > reach || --steps == 0) break;
          const std::uint32_t farthest = try_length(static_cast<std::uint32_t>(oldest));
          if (farthest > youngest && distance + (farthest - youngest) < oldest)
            try_length(static_cast<std::uint32_t>(distance + (farthest - youngest)));
          distance = oldest;
          slot = (base + at - distance) & (kWindow - 1);
        }
        const std::uint16_t back = long_previous[slot];
        if (back == 0) break;
        distance += back;
      }
    };
    if (at + kLongKey <= end)
      walk_runs(long_head[HashLong(here)], settings.long_chain >> effort_shift);
    // Any match of kLongKey bytes or more is in the long chain; past a
    // match of 5 the short one is walked half as far.
    if (best.length < kLongKey && at + kShortKey <= end)
      walk(head[HashShort(here)], previous,
           settings.chain >> (effort_shift + (best.length >= 5 ? 1 : 0)));
    if (best.distance == 0 || (best.length == kMinMatch && best.distance > kTooFar)) return {};
    return best;
  }

  // The match at `at`, from the look ahead of the position before when it
  // was searched there.
  Match SearchOnce(std::size_t at) {
    if (cached_at == static_cast<std::int64_t>(at)) return cached;
    return Search(at);
  }

  // Parses the bytes that have enough after them, or all of them at the end.
  void Parse(bool ending) {
    while (unlinked < dictionary_end && (ending || unlinked + kLongKey <= end)) Insert(unlinked++);
    while (pos < end && (ending || end - pos >= kLookahead)) {
      assert(inserted == pos);
      const Match here = SearchOnce(pos);
      Insert(pos);
      inserted = pos + 1;
      if (here.length >= kMinMatch && here.length < static_cast<std::uint32_t>(settings.lazy)) {
        // Only a longer match there matters, and less when this one is good.
        cached = Search(pos + 1, here.length,
                        settings.look_ahead_shift + (here.length >= kGoodLength ? 2
                                                     : here.length >= kLongKey  ? 1
                                                                                : 0));
        cached_at = static_cast<std::int64_t>(pos + 1);
        if (cached.length > here.length) {
          AddLiteral();
          continue;
        }
      }
      if (here.length < kMinMatch) {
        AddLiteral();
        continue;
      }
      AddMatch(here);
    }
  }

  void AddLiteral() {
    const std::uint8_t byte = buffer[pos];
    symbols.push_back({byte, 0});
    ++literal_length_counts[byte];
    ++pos;
    EndBlockIfFull();
  }

  void AddMatch(Match match) {
    symbols.push_back(
        {static_cast<std::uint16_t>(match.length), static_cast<std::uint16_t>(match.distance)});
    ++literal_length_counts[257 + static_cast<std::size_t>(kLengthCodeOf[match.length])];
    ++distance_counts[static_cast<std::size_t>(DistanceCode(match.distance))];
    // The most recent distances, most recent first.
    auto found = std::find(recent.begin(), recent.end(), match.distance);
    if (found == recent.end()) found = recent.end() - 1;
    std::rotate(recent.begin(), found, found + 1);
    recent[0] = match.distance;
    // Inside a long match the short chain would gain only more entries a
    // period apart.
    const bool long_only = match.length >= kLongOnlyInside;
    for (std::size_t at = pos + 1; at < pos + match.length; ++at) Insert(at, long_only);
    pos += match.length;
    inserted = pos;
    EndBlockIfFull();
  }

  void EndBlockIfFull() {
    if (symbols.size() < kBlockSymbols) return;
    SendBlock(false);
  }

  template <std::size_t L, std::size_t D>
  std::uint64_t DataBits(const std::array<std::uint8_t, L>& literal_length,
                         const std::array<std::uint8_t, D>& distance) const {
    std::uint64_t bits = 0;
    for (std::size_t s = 0; s < kLiteralLengthCodes; ++s)
      bits += std::uint64_t{literal_length_counts[s]} * literal_length[s];
    for (std::size_t c = 0; c < kLengthExtra.size(); ++c)
      bits += std::uint64_t{literal_length_counts[257 + c]} * kLengthExtra[c];
    for (std::size_t c = 0; c < kDistanceCodes; ++c)
      bits += std::uint64_t{distance_counts[c]} * (distance[c] + kDistanceExtra[c]);
    return bits;
  }

  // The bits of the stored blocks for the current block's bytes, or none
  // when they are no longer in the buffer.
  std::uint64_t StoredBits(std::size_t bytes) const {
    if (block_start < 0) return UINT64_MAX;
    std::uint64_t bits = 0;
    int into_byte = writer.BitsIntoByte();
    std::size_t left = bytes;
    do {
      const std::size_t n = std::min<std::size_t>(left, 65535);
      bits +=
          3 + static_cast<std::uint64_t>((8 - (into_byte + 3) % 8) % 8) + 32 + 8 * std::uint64_t{n};
      into_byte = 0;
      left -= n;
    } while (left > 0);
    return bits;
  }

  // Sends the block of the symbols gathered, in the smallest of the three
  // kinds.
  void SendBlock(bool last) {
    literal_length_counts[kEndOfBlock] = 1;
    Code<kLiteralLengthCodes> literal_length;
    literal_length.Build(literal_length_counts, kLongestCode);
    Code<kDistanceCodes> distance;
    distance.Build(distance_counts, kLongestCode);
    int literal_length_used = kLiteralLengthCodes;
    while (literal_length_used > 257 && literal_length.lengths[literal_length_used - 1] == 0)
      --literal_length_used;
    int distance_used = kDistanceCodes;
    while (distance_used > 1 && distance.lengths[distance_used - 1] == 0) --distance_used;
    std::vector<std::uint8_t> lengths(literal_length.lengths.begin(),
                                      literal_length.lengths.begin() + literal_length_used);
    lengths.insert(lengths.end(), distance.lengths.begin(),
                   distance.lengths.begin() + distance_used);
    LengthRuns runs;
    runs.Encode(lengths);
    Code<19> length_code;
    length_code.Build(runs.counts, kLongestLengthCode);
    int length_code_used = 19;
    while (length_code_used > 4 && length_code.lengths[kLengthCodeOrder[length_code_used - 1]] == 0)
      --length_code_used;

    std::uint64_t dynamic_bits = 3 + 5 + 5 + 4 + 3 * static_cast<std::uint64_t>(length_code_used) +
                                 DataBits(literal_length.lengths, distance.lengths);
    for (std::size_t s = 0; s < 19; ++s)
      dynamic_bits +=
          std::uint64_t{runs.counts[s]} * (length_code.lengths[s] + kLengthRunExtraBits[s]);
    const std::uint64_t fixed_bits =
        3 + DataBits(fixed.literal_length.lengths, fixed.distance.lengths);
    const std::size_t bytes =
        pos - static_cast<std::size_t>(std::max<std::int64_t>(block_start, 0));
    const std::uint64_t stored_bits = StoredBits(bytes);

    if (stored_bits < std::min(dynamic_bits, fixed_bits)) {
      SendStored(bytes, last);
    } else if (fixed_bits <= dynamic_bits) {
      writer.Put(last ? 1 : 0, 1);
      writer.Put(1, 2);
      SendSymbols(fixed.literal_length, fixed.distance);
    } else {
      writer.Put(last ? 1 : 0, 1);
      writer.Put(2, 2);
      writer.Put(static_cast<std::uint32_t>(literal_length_used - 257), 5);
      writer.Put(static_cast<std::uint32_t>(distance_used - 1), 5);
      writer.Put(static_cast<std::uint32_t>(length_code_used - 4), 4);
      for (int k = 0; k < length_code_used; ++k)
        writer.Put(length_code.lengths[kLengthCodeOrder[k]], 3);
      for (std::size_t k = 0; k < runs.symbols.size(); ++k) {
        const std::uint8_t s = runs.symbols[k];
        writer.Put(length_code.codes[s], length_code.lengths[s]);
        if (kLengthRunExtraBits[s] != 0) writer.Put(runs.extras[k], kLengthRunExtraBits[s]);
      }
      SendSymbols(literal_length, distance);
    }
    symbols.clear();
    literal_length_counts.fill(0);
    distance_counts.fill(0);
    block_start = static_cast<std::int64_t>(pos);
  }

  void SendStored(std::size_t bytes, bool last) {
    const std::uint8_t* data = buffer.data() + block_start;
    do {
      const std::size_t n = std::min<std::size_t>(bytes, 65535);
      bytes -= n;
      writer.Put(last && bytes == 0 ? 1 : 0, 1);
      writer.Put(0, 2);
      writer.AlignToByte();
      writer.Put(static_cast<std::uint32_t>(n), 16);
      writer.Put(static_cast<std::uint32_t>(n) ^ 0xFFFF, 16);
      writer.AlignToByte();
      writer.PutBytes(data, n);
      data += n;
    } while (bytes > 0);
  }

  template <std::size_t L, std::size_t D>
  void SendSymbols(const Code<L>& literal_length, const Code<D>& distance) {
    for (const Symbol& s : symbols) {
      if (s.distance == 0) {
        writer.Put(literal_length.codes[s.value], literal_length.lengths[s.value]);
        continue;
      }
      const std::size_t length_code = kLengthCodeOf[s.value];
      writer.Put(literal_length.codes[257 + length_code],
                 literal_length.lengths[257 + length_code]);
      writer.Put(s.value - kLengthBase[length_code], kLengthExtra[length_code]);
      const auto distance_code = static_cast<std::size_t>(DistanceCode(s.distance));
      writer.Put(distance.codes[distance_code], distance.lengths[distance_code]);
      writer.Put(s.distance - kDistanceBase[distance_code], kDistanceExtra[distance_code]);
    }
    writer.Put(literal_length.codes[kEndOfBlock], literal_length.lengths[kEndOfBlock]);
  }

  DeflateSettings settings;
  Wrapping wrapping;
  std::vector<std::uint8_t> out;
  BitWriter writer;
  const FixedCodes fixed;

  std::vector<std::uint8_t> buffer;
  std::size_t end = 0;       // of the input in buffer
  std::size_t pos = 0;       // the next position to parse
  std::size_t inserted = 0;  // positions before it are in the hash chains
  // The dictionary's positions from `unlinked` to `dictionary_end` are not
  // in them yet.
  std::size_t unlinked = 0;
  std::size_t dictionary_end = 0;
  std::size_t base = 0;            // the number of bytes slid out of buffer
  std::vector<std::int32_t> head;  // the latest position of each hash
  // How far back the position before lies (0: none), by position modulo the
  // window: 16 bits keep the chains in the cache, and need no sliding.
  std::vector<std::uint16_t> previous;
  std::vector<std::int32_t> long_head;  // the same for keys of kLongKey bytes
  std::vector<std::uint16_t> long_previous;
  // How far back the oldest entry of the run that a position's long link
  // continues lies (0: its link is no run's), by position modulo the window.
  std::vector<std::uint16_t> long_run;
  std::array<std::uint32_t, 4> recent{};
  Match cached;
  std::int64_t cached_at = -1;

  std::vector<Symbol> symbols;  // of the block being gathered
  std::array<std::uint32_t, kLiteralLengthCodes> literal_length_counts{};
  std::array<std::uint32_t, kDistanceCodes> distance_counts{};
  std::int64_t block_start = 0;  // where its bytes start in buffer; below 0 when slid out

  std::uint32_t adler = 1;
  bool finished = false;
};

DeflateSettings DeflateSettingsOfLevel(int level) {
  if (level >= 9) return {1024, 1024, 258, 258, 0};
  if (level == 8) return {256, 256, 128, 258, 0};
  return {};
}

DeflateEncoder::DeflateEncoder(DeflateSettings settings, Wrapping wrapping)
    : state_(std::make_unique<State>(std::move(settings), wrapping)) {}
DeflateEncoder::~DeflateEncoder() = default;

void DeflateEncoder::Write(std::span<const std::uint8_t> bytes) { state_->Write(bytes); }
void DeflateEncoder::SetDictionary(std::span<const std::uint8_t> dictionary) {
  state_->SetDictionary(dictionary);
}
void DeflateEncoder::Finish() { state_->Finish(); }
void DeflateEncoder::FinishWithSyncFlush() { state_->FinishWithSyncFlush(); }
const std::vector<std::uint8_t>& DeflateEncoder::output() const { return state_->out; }
void DeflateEncoder::ClearOutput() { state_->out.clear(); }

std::vector<std::uint8_t> DeflateAll(std::span<const std::uint8_t> bytes,
                                     DeflateSettings settings) {
  DeflateEncoder encoder(std::move(settings));
  encoder.Write(bytes);
  encoder.Finish();
  return encoder.output();
}

}  // namespace tramelle::detail
