#include "picture/internal/deflate_huffman.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace tramelle::detail {
namespace {

constexpr std::size_t kMostSymbols = 320;  // deflate's alphabets have at most 288
constexpr int kLongestUnlimited = 32;      // depth of an unlimited code over 32-bit counts

struct Leaf {
  std::uint32_t count;  // then, in place, parent links and depths
  std::uint16_t symbol;
};

// Moffat and Katajainen's in-place minimum-redundancy code: `leaves`, sorted
// by count upward, leave with their code lengths in `count`.
void MinimumRedundancy(std::span<Leaf> leaves) {
  const auto n = static_cast<int>(leaves.size());
  if (n == 1) {
    leaves[0].count = 1;
    return;
  }
  // Pass 1: internal node weights, each leaf's count replaced by its parent.
  leaves[0].count += leaves[1].count;
  int root = 0;
  int leaf = 2;
  for (int next = 1; next < n - 1; ++next) {
    if (leaf >= n || leaves[root].count < leaves[leaf].count) {
      leaves[next].count = leaves[root].count;
      leaves[root++].count = static_cast<std::uint32_t>(next);
    } else {
      leaves[next].count = leaves[leaf++].count;
    }
    if (leaf >= n || (root < next && leaves[root].count < leaves[leaf].count)) {
      leaves[next].count += leaves[root].count;
      leaves[root++].count = static_cast<std::uint32_t>(next);
    } else {
      leaves[next].count += leaves[leaf++].count;
    }
  }
  // Pass 2: internal node depths.
  leaves[n - 2].count = 0;
  for (int next = n - 3; next >= 0; --next)
    leaves[next].count = leaves[leaves[next].count].count + 1;
  // Pass 3: leaf depths.
  int available = 1;
  int used = 0;
  std::uint32_t depth = 0;
  root = n - 2;
  int next = n - 1;
  while (available > 0) {
    while (root >= 0 && leaves[root].count == depth) {
      ++used;
      --root;
    }
    while (available > used) {
      leaves[next--].count = depth;
      --available;
    }
    available = 2 * used;
    ++depth;
    used = 0;
  }
}

// Moves codes longer than `max_length` up to it and lengthens shorter ones
// until the code is complete again (the sum of 2^-length is 1).
void LimitLengths(std::array<int, kLongestUnlimited + 1>& per_length, int max_length) {
  for (int length = max_length + 1; length <= kLongestUnlimited; ++length) {
    per_length[max_length] += per_length[length];
    per_length[length] = 0;
  }
  std::uint64_t total = 0;
  for (int length = max_length; length > 0; --length)
    total += static_cast<std::uint64_t>(per_length[length]) << (max_length - length);
  while (total > (std::uint64_t{1} << max_length)) {
    --per_length[max_length];
    for (int length = max_length - 1; length > 0; --length) {
      if (per_length[length] != 0) {
        --per_length[length];
        per_length[length + 1] += 2;
        break;
      }
    }
    --total;
  }
}

}  // namespace

void HuffmanLengths(std::span<const std::uint32_t> counts, int max_length,
                    std::span<std::uint8_t> lengths) {
  assert(counts.size() == lengths.size() && counts.size() <= kMostSymbols);
  std::fill(lengths.begin(), lengths.end(), std::uint8_t{0});
  std::array<Leaf, kMostSymbols> storage{};
  std::size_t n = 0;
  for (std::size_t s = 0; s < counts.size(); ++s) {
    if (counts[s] != 0) storage[n++] = {counts[s], static_cast<std::uint16_t>(s)};
  }
  if (n == 0) return;
  const std::span<Leaf> leaves(storage.data(), n);
  // Equal counts in symbol order, so that the lengths depend on the counts only.
  std::sort(leaves.begin(), leaves.end(), [](const Leaf& a, const Leaf& b) {
    return a.count != b.count ? a.count < b.count : a.symbol < b.symbol;
  });
  std::array<std::uint16_t, kMostSymbols> symbols{};
  for (std::size_t i = 0; i < n; ++i) symbols[i] = leaves[i].symbol;
  MinimumRedundancy(leaves);
  std::array<int, kLongestUnlimited + 1> per_length{};
  for (const Leaf& l : leaves) ++per_length[std::min<std::uint32_t>(l.count, kLongestUnlimited)];
  LimitLengths(per_length, max_length);
  // The most frequent symbols, at the end, take the shortest codes.
  std::size_t at = n;
  for (int length = 1; length <= max_length; ++length) {
    for (int k = per_length[length]; k > 0; --k)
      lengths[symbols[--at]] = static_cast<std::uint8_t>(length);
  }
}

void HuffmanCodes(std::span<const std::uint8_t> lengths, std::span<std::uint16_t> codes) {
  constexpr int kLongest = 15;
  std::array<std::uint16_t, kLongest + 2> next{};
  std::array<std::uint16_t, kLongest + 1> per_length{};
  for (const std::uint8_t l : lengths) ++per_length[l];
  per_length[0] = 0;
  std::uint16_t code = 0;
  for (int length = 1; length <= kLongest; ++length) {
    code = static_cast<std::uint16_t>((code + per_length[length - 1]) << 1);
    next[length] = code;
  }
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    const int length = lengths[s];
    if (length == 0) {
      codes[s] = 0;
      continue;
    }
    std::uint16_t value = next[length]++;
    std::uint16_t reversed = 0;
    for (int b = 0; b < length; ++b) {
      reversed = static_cast<std::uint16_t>(reversed << 1 | (value & 1));
      value = static_cast<std::uint16_t>(value >> 1);
    }
    codes[s] = reversed;
  }
}

}  // namespace tramelle::detail
