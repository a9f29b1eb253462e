#include "picture/webp_file.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture/internal/picture_formats.h"

namespace tramelle::detail {
namespace {

// Enough of the file for its size and kind: the RIFF header and the first
// chunk's header.
constexpr std::size_t kHeaderBytes = 64;

// Straight (not premultiplied) RGBA rows laid over white, as every picture
// with transparency is.
void OverWhite(const std::uint8_t* rgba, std::size_t stride, Surface& picture) {
  for (int y = 0; y < picture.height(); ++y) {
    const std::uint8_t* in = rgba + static_cast<std::size_t>(y) * stride;
    std::span<ColourWord> out = picture.Row(y);
    for (std::size_t x = 0; x < out.size(); ++x, in += 4) {
      const int a = in[3];
      const auto over = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
      out[x] = PackColour(over(in[0]), over(in[1]), over(in[2]));
    }
  }
}

struct AnimDecoderDeleter {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

Status DecodeFirstFrame(const std::vector<std::uint8_t>& bytes, Surface& picture) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return Status::Error(kCorruptData);
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData data{bytes.data(), bytes.size()};
  const std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(
      WebPAnimDecoderNew(&data, &options));
  if (decoder == nullptr) return Status::Error(kCorruptData);
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info) ||
      info.canvas_width != static_cast<std::uint32_t>(picture.width()) ||
      info.canvas_height != static_cast<std::uint32_t>(picture.height())) {
    return Status::Error(kCorruptData);
  }
  std::uint8_t* frame = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp)) {
    return Status::Error(kCorruptData);
  }
  OverWhite(frame, 4 * std::size_t{info.canvas_width}, picture);
  return Status::Ok();
}

Status DecodeStill(const std::vector<std::uint8_t>& bytes, Surface& picture) {
  const std::size_t stride = 4 * static_cast<std::size_t>(picture.width());
  std::vector<std::uint8_t> rgba(stride * static_cast<std::size_t>(picture.height()));
  if (WebPDecodeRGBAInto(bytes.data(), bytes.size(), rgba.data(), rgba.size(),
                         static_cast<int>(stride)) == nullptr) {
    return Status::Error(kCorruptData);
  }
  OverWhite(rgba.data(), stride, picture);
  return Status::Ok();
}

}  // namespace

Status ReadWebp(ByteSource& source, const PictureLimits& limits, Surface& picture) {
  std::vector<std::uint8_t> bytes(kHeaderBytes);
  bytes.resize(source.ReadAt(0, bytes.data(), bytes.size()));
  WebPBitstreamFeatures features;
  if (bytes.size() < 12 ||
      WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) {
    return Status::Error(kDamagedHeader);
  }
  if (Status status = CheckPictureSize(features.width, features.height, limits); !status.ok()) {
    return status;
  }
  if (std::int64_t{features.width} * features.height > limits.max_work) {
    return Status::Error(kOverBudget);
  }
  // The RIFF header gives the file's length; what follows is not read.
  const std::int64_t riff_end = 8 + (std::int64_t{bytes[4]} | std::int64_t{bytes[5]} << 8 |
                                     std::int64_t{bytes[6]} << 16 | std::int64_t{bytes[7]} << 24);
  bytes.resize(static_cast<std::size_t>(std::min(source.size(), riff_end)));
  if (source.ReadAt(0, bytes.data(), bytes.size()) != bytes.size()) {
    return Status::Error(kCorruptData);
  }
  Surface decoded = Surface::Uninitialized(features.width, features.height);
  Status status =
      features.has_animation ? DecodeFirstFrame(bytes, decoded) : DecodeStill(bytes, decoded);
  if (status.ok()) picture = std::move(decoded);
  return status;
}

Status WriteWebp(const Surface& picture, ByteSink& sink) {
  if (picture.width() > kMaxWebpEdge || picture.height() > kMaxWebpEdge) {
    return Status::Error("a WebP picture is at most " + std::to_string(kMaxWebpEdge) +
                         " pixels a side");
  }
  const std::size_t stride = 3 * static_cast<std::size_t>(picture.width());
  std::vector<std::uint8_t> rgb(stride * static_cast<std::size_t>(picture.height()));
  WordsToRgb(picture.Pixels().data(), rgb.data(), picture.pixel_count());
  std::uint8_t* output = nullptr;
  const std::size_t size = WebPEncodeLosslessRGB(rgb.data(), picture.width(), picture.height(),
                                                 static_cast<int>(stride), &output);
  const std::unique_ptr<std::uint8_t, void (*)(void*)> owned(output, WebPFree);
  if (size == 0) return Status::Error("not enough memory to encode the picture");
  if (!sink.Write(output, size)) return SinkFailure(sink);
  return Status::Ok();
}

}  // namespace tramelle::detail
