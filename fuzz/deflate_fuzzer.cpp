// The deflate encoder: any bytes, cut into pieces by the first byte and
// compressed with settings the second one picks, inflate back to themselves
// through zlib, and the stream is the one the whole input gives at once.
// Then the same bytes cut into segments at a place the second byte picks,
// by the coder it picks: the joined stream inflates to them, and is the
// same on one thread as on three.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "picture/internal/deflate_encoder.h"
#include "picture/internal/segmented_deflate.h"

namespace {

std::vector<std::uint8_t> Inflate(const std::vector<std::uint8_t>& stream, std::size_t expected) {
  std::vector<std::uint8_t> out(expected + 1);
  uLongf n = out.size();
  const int result = uncompress(out.data(), &n, stream.data(), stream.size());
  FUZZ_CHECK(result == Z_OK);
  out.resize(n);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tramelle::detail;
  if (size < 2) return 0;
  const std::size_t piece = 1 + data[0] * 37u;
  DeflateSettings settings;
  if ((data[1] & 1) != 0) settings = {1, 1, 4, 4};  // shallow: other matches, other blocks
  const std::span<const std::uint8_t> bytes(data + 2, size - 2);
  const std::vector<std::uint8_t> whole = DeflateAll(bytes, settings);
  FUZZ_CHECK(Inflate(whole, bytes.size()) == std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  DeflateEncoder encoder(settings);
  std::vector<std::uint8_t> streamed;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    encoder.Write(bytes.subspan(at, std::min(piece, bytes.size() - at)));
    streamed.insert(streamed.end(), encoder.output().begin(), encoder.output().end());
    encoder.ClearOutput();
  }
  encoder.Finish();
  streamed.insert(streamed.end(), encoder.output().begin(), encoder.output().end());
  FUZZ_CHECK(streamed == whole);

  SegmentedDeflateOptions options;
  // At most 16 segments: each one sets up an encoder's tables anew.
  options.segment_bytes = std::max<std::size_t>(1 + (data[1] >> 2) * 61u, bytes.size() / 16);
  if ((data[1] & 2) != 0) {
    options.coder = SegmentedDeflateOptions::Coder::kZlib;
    options.level = data[0] % 10;
  } else {
    options.level = 7 + data[0] % 3;
  }
  options.threads = 1;
  const std::vector<std::uint8_t> one = SegmentedDeflateAll(bytes, options);
  FUZZ_CHECK(Inflate(one, bytes.size()) == std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  options.threads = 3;
  FUZZ_CHECK(SegmentedDeflateAll(bytes, options) == one);
  return 0;
}
