#include "plan_cache.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <mutex>

#include "app/palette_program.h"

namespace tramelle::python {
namespace {

// Each set of plans reserves room for every colour cell but holds only the
// pages of the cells its pictures met, so a few sets cost little.
constexpr std::size_t kKeptPlans = 4;

struct KeptPlans {
  Palette palette;
  PaletteMix mix;
  std::shared_ptr<const MixingPlans> plans;
};

struct PlanCache {
  std::mutex mutex;
  std::deque<KeptPlans> kept;  // the last used first
};

PlanCache& TheCache() {
  static PlanCache cache;
  return cache;
}

}  // namespace

std::shared_ptr<const MixingPlans> SharedPlans(const Palette& palette, PaletteMix mix) {
  PlanCache& cache = TheCache();
  const std::lock_guard<std::mutex> locked(cache.mutex);
  const auto found = std::find_if(cache.kept.begin(), cache.kept.end(), [&](const KeptPlans& k) {
    return k.mix == mix && k.palette == palette;
  });
  if (found != cache.kept.end()) {
    KeptPlans hit = *found;
    cache.kept.erase(found);
    cache.kept.push_front(hit);
    return hit.plans;
  }
  cache.kept.push_front({.palette = palette, .mix = mix, .plans = MakePlans(palette, mix)});
  if (cache.kept.size() > kKeptPlans) cache.kept.pop_back();
  return cache.kept.front().plans;
}

}  // namespace tramelle::python
