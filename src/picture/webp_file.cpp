/*
 * Turns WebP bytes into opaque pictures and pictures into lossless WebP. Both readers start in
 * ReadBytes, which checks the size on a short prefix before loading the rest, then branch on
 * has_animation to the animation decoder or a plain decode. Decoded RGBA goes through OverWhite,
 * so no alpha reaches a Surface. Both writers rest on EncodeStill; the animated one pushes each
 * encoded frame into a mux and hands the sink one assembled block.
 */
#include "picture/webp_file.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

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
    // `stride` counts bytes, and the product is taken in size_t so that a tall picture cannot
    // overflow int.
    const std::uint8_t* in = rgba + static_cast<std::size_t>(y) * stride;
    std::span<ColourWord> out = picture.Row(y);
    for (std::size_t x = 0; x < out.size(); ++x, in += 4) {
      const int a = in[3];
      // Adding 127 rounds to nearest. With c = 100 and a = 128: (12800 + 32385 + 127) / 255 = 177.
      // Alpha 255 gives c back and alpha 0 gives 255.
      const auto over = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
      out[x] = PackColour(over(in[0]), over(in[1]), over(in[2]));
    }
  }
}

// A file's bytes, once its size is known to be within the limits.
struct WebpBytes {
  // Holds the prefix first, then the file up to its RIFF end. An animation decoder points into it,
  // so it must outlive the decoder.
  std::vector<std::uint8_t> bytes;
  WebPBitstreamFeatures features{};
};

// Reads twice from offset 0: a prefix to learn the size, then the whole file once the limits have
// passed.
StatusOr<WebpBytes> ReadBytes(ByteSource& source, const PictureLimits& limits) {
  WebpBytes file;
  std::vector<std::uint8_t>& bytes = file.bytes;
  bytes.resize(kHeaderBytes);
  bytes.resize(source.ReadAt(0, bytes.data(), bytes.size()));
  // Twelve bytes cover the RIFF tag, the length read below from bytes 4 to 7, and the WEBP tag. A
  // shorter source was already cut to what it holds.
  if (bytes.size() < 12 ||
      WebPGetFeatures(bytes.data(), bytes.size(), &file.features) != VP8_STATUS_OK) {
    return Status::Error(kDamagedHeader);
  }
  const WebPBitstreamFeatures& features = file.features;
  if (Status status = CheckPictureSize(features.width, features.height, limits); !status.ok()) {
    return status;
  }
  // Widening the first factor makes the product 64-bit.
  if (std::int64_t{features.width} * features.height > limits.max_work) {
    return Status::Error(kOverBudget);
  }
  // The RIFF header gives the file's length; what follows is not read.
  const std::int64_t riff_end = 8 + (std::int64_t{bytes[4]} | std::int64_t{bytes[5]} << 8 |
                                     std::int64_t{bytes[6]} << 16 | std::int64_t{bytes[7]} << 24);
  // The stated length leaves out the 8 bytes of tag and length. A length of 528 ends at 536: a
  // source of 600 bytes is read to 536, one of 500 to its own end, leaving the decoder to judge
  // the missing part.
  bytes.resize(static_cast<std::size_t>(std::min(source.size(), riff_end)));
  if (source.ReadAt(0, bytes.data(), bytes.size()) != bytes.size()) {
    return Status::Error(kCorruptData);
  }
  return file;
}

struct AnimDecoderDeleter {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};
using AnimDecoder = std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter>;

// The decoder of an animation whose canvas is the size the header gave.
StatusOr<AnimDecoder> OpenAnimation(const WebpBytes& file, WebPAnimInfo& info) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return Status::Error(kCorruptData);
  // OverWhite expects four bytes a pixel with colour not yet multiplied by alpha, which this mode
  // gives.
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData data{file.bytes.data(), file.bytes.size()};
  AnimDecoder decoder(WebPAnimDecoderNew(&data, &options));
  if (decoder == nullptr) return Status::Error(kCorruptData);
  // Callers size their Surface from the header but step through rows by canvas width. If the two
  // differed, OverWhite would read the wrong pixels or run past the canvas.
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info) ||
      info.canvas_width != static_cast<std::uint32_t>(file.features.width) ||
      info.canvas_height != static_cast<std::uint32_t>(file.features.height)) {
    return Status::Error(kCorruptData);
  }
  return decoder;
}

Status DecodeFirstFrame(const WebpBytes& file, Surface& picture, int& frame_count) {
  WebPAnimInfo info;
  StatusOr<AnimDecoder> decoder = OpenAnimation(file, info);
  if (!decoder.ok()) return decoder.status();
  std::uint8_t* frame = nullptr;
  int timestamp = 0;
  // The frame buffer belongs to the decoder, so it is used before the decoder goes.
  if (!WebPAnimDecoderGetNext(decoder->get(), &frame, &timestamp)) {
    return Status::Error(kCorruptData);
  }
  OverWhite(frame, 4 * std::size_t{info.canvas_width}, picture);
  frame_count = static_cast<int>(std::min<std::uint32_t>(info.frame_count, INT32_MAX));
  return Status::Ok();
}

Status DecodeStill(const std::vector<std::uint8_t>& bytes, Surface& picture) {
  const std::size_t stride = 4 * static_cast<std::size_t>(picture.width());
  // Sized from the header's dimensions; the decoder gets the buffer's size and returns null if the
  // picture does not fit.
  std::vector<std::uint8_t> rgba(stride * static_cast<std::size_t>(picture.height()));
  if (WebPDecodeRGBAInto(bytes.data(), bytes.size(), rgba.data(), rgba.size(),
                         static_cast<int>(stride)) == nullptr) {
    return Status::Error(kCorruptData);
  }
  OverWhite(rgba.data(), stride, picture);
  return Status::Ok();
}

StatusOr<Animation> DecodeAnimation(const WebpBytes& file, const PictureLimits& limits) {
  WebPAnimInfo info;
  StatusOr<AnimDecoder> decoder = OpenAnimation(file, info);
  if (!decoder.ok()) return decoder.status();
  // Checked from the container's count before any frame is decoded; it also bounds the first
  // factor of the product below.
  if (info.frame_count > kMaxAnimationFrames) {
    return Status::Error("the animation has more than " + std::to_string(kMaxAnimationFrames) +
                         " frames");
  }
  // The product needs 64 bits: 100 frames of 8000 by 6000 are 4.8 billion pixels.
  const std::int64_t pixels =
      std::int64_t{info.frame_count} * info.canvas_width * info.canvas_height;
  if (pixels > limits.max_pixels) {
    return Status::Error("the animation's frames hold more than " +
                         std::to_string(limits.max_pixels) + " pixels in all");
  }
  if (pixels > limits.max_work) return Status::Error(kOverBudget);
  Animation animation;
  animation.loop_count = static_cast<int>(std::min<std::uint32_t>(info.loop_count, 65535));
  // The decoder reports when each frame ends, counted from the start, so a delay is the difference
  // between neighbours: ends of 100, 250 and 250 ms give delays of 100, 150 and 0.
  int previous = 0;
  while (WebPAnimDecoderHasMoreFrames(decoder->get())) {
    std::uint8_t* rgba = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder->get(), &rgba, &timestamp)) {
      return Status::Error(kCorruptData);
    }
    Surface frame = Surface::Uninitialized(file.features.width, file.features.height);
    // The decoder reuses its canvas for the next frame, so the pixels are copied out now.
    OverWhite(rgba, 4 * std::size_t{info.canvas_width}, frame);
    animation.frames.push_back({std::move(frame), std::max(timestamp - previous, 0)});
    previous = timestamp;
  }
  // A decoder that stops early, or a file without frames, is an error rather than a shorter
  // animation.
  if (animation.frames.size() != info.frame_count || animation.frames.empty()) {
    return Status::Error(kCorruptData);
  }
  return animation;
}

struct MuxDeleter {
  void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

// A lossless still WebP of `picture`, freed by WebPFree.
struct EncodedStill {
  std::unique_ptr<std::uint8_t, void (*)(void*)> bytes{nullptr, WebPFree};
  std::size_t size = 0;
};

StatusOr<EncodedStill> EncodeStill(const Surface& picture) {
  if (picture.width() > kMaxWebpEdge || picture.height() > kMaxWebpEdge) {
    return Status::Error("a WebP picture is at most " + std::to_string(kMaxWebpEdge) +
                         " pixels a side");
  }
  const std::size_t stride = 3 * static_cast<std::size_t>(picture.width());
  std::vector<std::uint8_t> rgb(stride * static_cast<std::size_t>(picture.height()));
  // Rows are packed without padding, so the whole picture converts as one run of pixels.
  WordsToRgb(picture.Pixels().data(), rgb.data(), picture.pixel_count());
  std::uint8_t* output = nullptr;
  EncodedStill encoded;
  encoded.size = WebPEncodeLosslessRGB(rgb.data(), picture.width(), picture.height(),
                                       static_cast<int>(stride), &output);
  // Ownership is taken before the size is tested, so each return path frees the buffer.
  encoded.bytes.reset(output);
  if (encoded.size == 0) return Status::Error("not enough memory to encode the picture");
  return encoded;
}

}  // namespace

Status ReadWebp(ByteSource& source, const PictureLimits& limits, Surface& picture,
                int& frame_count) {
  StatusOr<WebpBytes> file = ReadBytes(source, limits);
  if (!file.ok()) return file.status();
  Surface decoded = Surface::Uninitialized(file->features.width, file->features.height);
  frame_count = 1;
  Status status = file->features.has_animation ? DecodeFirstFrame(*file, decoded, frame_count)
                                               : DecodeStill(file->bytes, decoded);
  // The caller's picture is replaced only on success; a failed decode leaves it as it was.
  if (status.ok()) picture = std::move(decoded);
  return status;
}

StatusOr<Animation> ReadWebpAnimation(ByteSource& source, const PictureLimits& limits) {
  StatusOr<WebpBytes> file = ReadBytes(source, limits);
  if (!file.ok()) return file.status();
  if (file->features.has_animation) return DecodeAnimation(*file, limits);
  Animation still;
  // A still becomes one frame with delay 0 and no loop count, decoded straight into its place.
  still.frames.push_back({Surface::Uninitialized(file->features.width, file->features.height), 0});
  if (Status status = DecodeStill(file->bytes, still.frames.front().picture); !status.ok()) {
    return status;
  }
  return still;
}

Status WriteWebp(const Surface& picture, ByteSink& sink) {
  StatusOr<EncodedStill> encoded = EncodeStill(picture);
  if (!encoded.ok()) return encoded.status();
  if (!sink.Write(encoded->bytes.get(), encoded->size)) return SinkFailure(sink);
  return Status::Ok();
}

Status WriteWebpAnimation(const Animation& animation, ByteSink& sink) {
  const std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxNew());
  if (mux == nullptr) return Status::Error("not enough memory to encode the picture");
  // The background is opaque white. No loop count is written as 1, while 0 stays endless and 70000
  // becomes 65535, the most the 16-bit field holds.
  const WebPMuxAnimParams params{0xFFFFFFFF,
                                 std::clamp(animation.loop_count.value_or(1), 0, 65535)};
  if (WebPMuxSetAnimationParams(mux.get(), &params) != WEBP_MUX_OK) {
    return Status::Error("not enough memory to encode the picture");
  }
  for (const AnimationFrame& frame : animation.frames) {
    StatusOr<EncodedStill> encoded = EncodeStill(frame.picture);
    if (!encoded.ok()) return encoded.status();
    WebPMuxFrameInfo info{};
    info.bitstream = {encoded->bytes.get(), encoded->size};
    info.id = WEBP_CHUNK_ANMF;
    // The container stores a duration in 24 bits, so the cap is 16777215 ms.
    info.duration = std::clamp(frame.delay_ms, 0, (1 << 24) - 1);
    // With no blending and offsets of zero, each full-size frame replaces the canvas, so nothing
    // of the one before shows through.
    info.dispose_method = WEBP_MUX_DISPOSE_NONE;
    info.blend_method = WEBP_MUX_NO_BLEND;
    // The 1 makes the mux copy the bitstream, which is needed because `encoded` is freed at the
    // end of this pass.
    if (WebPMuxPushFrame(mux.get(), &info, 1) != WEBP_MUX_OK) {
      return Status::Error("not enough memory to encode the picture");
    }
  }
  WebPData assembled;
  WebPDataInit(&assembled);
  if (WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK) {
    return Status::Error("not enough memory to encode the picture");
  }
  // The result is kept so that the assembled buffer is released whether or not the write
  // succeeded.
  const bool written = sink.Write(assembled.bytes, assembled.size);
  WebPDataClear(&assembled);
  if (!written) return SinkFailure(sink);
  return Status::Ok();
}

}  // namespace tramelle::detail
