/*
 * Decodes GIF frames onto a screen-sized canvas and encodes pictures as indices into one global
 * colour table, giflib doing the LZW work. Reading alternates between NextFrame, which stops after
 * a frame's descriptor, and FrameComposer::Draw or SkipFrame, which uses up that frame's pixel
 * data; the next record can be read only after that. The composer carries the canvas, the pending
 * disposal and the running totals from frame to frame. Writing indexes all frames before the
 * encoder is opened, so a picture with too many colours is refused with nothing sent to the sink.
 */
#include "picture/gif_file.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "picture/internal/picture_formats.h"

namespace tramelle::detail {
namespace {

int ReadBytes(GifFileType* gif, GifByteType* out, int n) {
  auto* source = static_cast<ByteSource*>(gif->UserData);
  // A short count, at the end or after a failed read, is passed on as it is; giflib compares it
  // with `n` and fails the call in progress.
  return static_cast<int>(source->Read(out, static_cast<std::size_t>(n)));
}

int WriteBytes(GifFileType* gif, const GifByteType* bytes, int n) {
  auto* sink = static_cast<ByteSink*>(gif->UserData);
  // The sink reports only success or failure, so there is no partial count to give; 0 differs from
  // `n` and makes giflib fail the call, while the reason stays in the sink.
  return sink->Write(bytes, static_cast<std::size_t>(n)) ? n : 0;
}

struct CloseReader {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using Reader = std::unique_ptr<GifFileType, CloseReader>;

// giflib's reason, as the other formats' readers give theirs.
Status ReadFailure(int error) {
  switch (error) {
    case D_GIF_ERR_NOT_ENOUGH_MEM:
      return Status::Error(kNoMemory);
    case D_GIF_ERR_NOT_GIF_FILE:
    case D_GIF_ERR_NO_SCRN_DSCR:
      return Status::Error(kDamagedHeader);
    default:
      return Status::Error(kCorruptData);
  }
}

StatusOr<Reader> OpenReader(ByteSource& source) {
  int error = 0;
  // giflib reads the signature and the screen descriptor here, so SWidth, SHeight and SColorMap
  // are set once this returns. It keeps the address of `source`, which must outlive the reader.
  Reader gif(DGifOpen(&source, ReadBytes, &error));
  if (gif == nullptr) return ReadFailure(error);
  return gif;
}

// What a graphic control extension says of the frame after it.
enum class Disposal { kLeave, kToWhite, kToPrevious };
struct FrameControl {
  Disposal disposal = Disposal::kLeave;
  int delay_ms = 0;
  int transparent = -1;  // the transparent index, or -1
};

FrameControl ControlOf(const GifByteType* block) {
  // Block: size 4, flags (bits 2-4: disposal; bit 0: a transparent index is
  // given), delay in hundredths (2, low byte first), index.
  FrameControl control;
  // block[0] is the length byte in front of the data; a missing or short block gives the defaults
  // instead of a read past its end.
  if (block == nullptr || block[0] < 4) return control;
  // Flags of 0x0D shift and mask to 3, back to the previous canvas, and their low bit says that
  // block[4] is a transparent index.
  switch ((block[1] >> 2) & 7) {
    case 2:
      control.disposal = Disposal::kToWhite;
      break;
    case 3:
      control.disposal = Disposal::kToPrevious;
      break;
    default:
      break;
  }
  // Bytes 0x2C and 0x01 make 300 hundredths, kept as 3000 ms.
  control.delay_ms = 10 * (block[2] | block[3] << 8);
  control.transparent = (block[1] & 1) != 0 ? block[4] : -1;
  return control;
}

// Reads the records up to the next frame's descriptor, taking in its
// control and any loop count on the way; false at the file's end.
StatusOr<bool> NextFrame(GifFileType* gif, FrameControl& control, std::optional<int>& loop_count) {
  // A control holds for one frame, so a frame without an extension gets the defaults and not its
  // predecessor's values. `loop_count` is left alone, as it belongs to the whole file.
  control = {};
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) return ReadFailure(gif->Error);
    if (record == TERMINATE_RECORD_TYPE) return false;
    if (record == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) == GIF_ERROR) return ReadFailure(gif->Error);
      return true;
    }
    if (record != EXTENSION_RECORD_TYPE) continue;
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return ReadFailure(gif->Error);
    if (code == GRAPHICS_EXT_FUNC_CODE) control = ControlOf(block);
    const bool looping = code == APPLICATION_EXT_FUNC_CODE && block != nullptr && block[0] == 11 &&
                         (std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 ||
                          std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0);
    // The sub-blocks are read up to the terminator, for which giflib gives null, even when nothing
    // in them is wanted; otherwise the next DGifGetRecordType would take their bytes for a record.
    while (block != nullptr) {
      if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return ReadFailure(gif->Error);
      // Sub-block: size 3, id 1, the count (low byte first).
      if (looping && block != nullptr && block[0] >= 3 && block[1] == 1) {
        loop_count = block[2] | block[3] << 8;
      }
    }
  }
}

// Skips the pixel data of the frame whose descriptor was just read.
Status SkipFrame(GifFileType* gif) {
  int code_size = 0;
  GifByteType* block = nullptr;
  // Takes the compressed blocks as they stand, without LZW decoding, so only a broken chain of
  // blocks is noticed here, not bad codes inside them.
  if (DGifGetCode(gif, &code_size, &block) == GIF_ERROR) return ReadFailure(gif->Error);
  while (block != nullptr) {
    if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return ReadFailure(gif->Error);
  }
  return Status::Ok();
}

// The rows of a frame in the order an interlaced GIF stores them.
std::vector<int> StoredRowOrder(int height, bool interlaced) {
  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(height));
  if (!interlaced) {
    for (int y = 0; y < height; ++y) order.push_back(y);
    return order;
  }
  // A height of 10 gives 0 8, then 4, then 2 6, then 1 3 5 7 9: each row once. A start past the
  // last row adds nothing, so small heights need no case of their own.
  constexpr std::array<std::pair<int, int>, 4> kPasses = {{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};
  for (const auto& [start, step] : kPasses) {
    for (int y = start; y < height; y += step) order.push_back(y);
  }
  return order;
}

Status FramesOverLimit(const PictureLimits& limits) {
  return Status::Error("the animation's frames hold more than " +
                       std::to_string(limits.max_pixels) + " pixels in all");
}

// The part of the screen a frame covers.
struct ScreenRect {
  int left = 0;
  int top = 0;
  int right = 0;  // past the last column
  int bottom = 0;
};

// A frame at left 8 and 10 wide on a screen 12 wide covers columns 8 to 11, so right is 12. One
// wholly off the screen gets two equal edges, an empty rectangle that Draw and Dispose pass over.
ScreenRect CoveredBy(const GifImageDesc& frame, const Surface& canvas) {
  return {std::clamp(frame.Left, 0, canvas.width()), std::clamp(frame.Top, 0, canvas.height()),
          std::clamp(frame.Left + frame.Width, 0, canvas.width()),
          std::clamp(frame.Top + frame.Height, 0, canvas.height())};
}

// Frames composed one after another on the screen, within the limits.
class FrameComposer {
 public:
  FrameComposer(GifFileType* gif, const PictureLimits& limits) : gif_(gif), limits_(limits) {}

  Status Open() {
    if (Status status = CheckPictureSize(gif_->SWidth, gif_->SHeight, limits_); !status.ok()) {
      return status;
    }
    canvas_ = Surface(gif_->SWidth, gif_->SHeight);
    return Status::Ok();
  }

  std::int64_t screen_pixels() const { return std::int64_t{gif_->SWidth} * gif_->SHeight; }

  // Draws the frame whose descriptor was just read, after the disposal of
  // the frame before it.
  Status Draw(const FrameControl& control) {
    const GifImageDesc& frame = gif_->Image;
    if (Status status = CheckPictureSize(frame.Width, frame.Height, limits_); !status.ok()) {
      return status;
    }
    // A frame is charged for its own pixels and for a whole screen: 100 by 50 on a screen of 200
    // by 100 adds 5000 + 20000. Tiny frames on a large screen thus use up the budget too.
    work_ += std::int64_t{frame.Width} * frame.Height + screen_pixels();
    if (work_ > limits_.max_work) return Status::Error(kOverBudget);
    // Frames within the screen decode no more than the screens they make;
    // larger ones are held to the same sum, so that no file decodes more.
    decoded_ += std::int64_t{frame.Width} * frame.Height;
    if (decoded_ > limits_.max_pixels) return FramesOverLimit(limits_);
    const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif_->SColorMap;
    if (map == nullptr) return Status::Error("the GIF frame has no colour table");
    // The frame before is disposed of only now, so that canvas() still shows it whole between two
    // draws.
    Dispose();
    std::array<ColourWord, 256> colours{};
    colours.fill(kWhite);
    for (int i = 0; i < std::min(map->ColorCount, 256); ++i) {
      const GifColorType& c = map->Colors[i];
      colours[static_cast<std::size_t>(i)] = PackColour(c.Red, c.Green, c.Blue);
    }
    const ScreenRect rect = CoveredBy(frame, canvas_);
    pending_ = control.disposal;
    pending_rect_ = rect;
    // Taken after Dispose and before the first pixel is drawn, so that it holds exactly what this
    // frame is laid over.
    if (pending_ == Disposal::kToPrevious) before_ = canvas_;
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    for (const int y : StoredRowOrder(frame.Height, frame.Interlace)) {
      // Lines off the screen are decoded too: the LZW stream can only be read in order, and has to
      // be used up before the next record.
      if (DGifGetLine(gif_, line.data(), frame.Width) == GIF_ERROR) {
        return ReadFailure(gif_->Error);
      }
      const int row = frame.Top + y;
      if (row < rect.top || row >= rect.bottom) continue;
      const std::span<ColourWord> out = canvas_.Row(row);
      for (int x = 0; x < frame.Width; ++x) {
        const int index = line[static_cast<std::size_t>(x)];
        // Comes before the column and transparency tests, so a bad index is refused even where it
        // would not be drawn.
        if (index >= map->ColorCount) return Status::Error(kCorruptData);
        const int column = frame.Left + x;
        if (column < rect.left || column >= rect.right || index == control.transparent) continue;
        out[static_cast<std::size_t>(column)] = colours[static_cast<std::size_t>(index)];
      }
    }
    return Status::Ok();
  }

  const Surface& canvas() const { return canvas_; }

 private:
  // Carries out what the last drawn frame asked for, over the rectangle it covered, then clears
  // the request so that it cannot be applied twice. Before the first frame there is nothing to do.
  void Dispose() {
    switch (pending_) {
      case Disposal::kLeave:
        break;
      case Disposal::kToWhite:
        for (int y = pending_rect_.top; y < pending_rect_.bottom; ++y) {
          const std::span<ColourWord> row = canvas_.Row(y);
          std::fill(row.begin() + pending_rect_.left, row.begin() + pending_rect_.right, kWhite);
        }
        break;
      case Disposal::kToPrevious:
        canvas_ = std::move(before_);
        before_ = Surface();
        break;
    }
    pending_ = Disposal::kLeave;
  }

  GifFileType* gif_;
  const PictureLimits& limits_;
  Surface canvas_;
  Surface before_;  // the canvas before a frame to be disposed to it
  Disposal pending_ = Disposal::kLeave;
  ScreenRect pending_rect_{};
  std::int64_t work_ = 0;
  std::int64_t decoded_ = 0;  // pixels of the frames' rectangles
};

struct MapDeleter {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// The frames' pixels as indices of one colour table.
struct IndexedFrames {
  std::vector<ColourWord> table;
  std::vector<std::vector<GifPixelType>> indices;  // a frame's rows, one after another
};

// Indices into `palette`, when every pixel is one of its colours (a colour
// given twice being its first entry).
std::optional<IndexedFrames> IndexByPalette(const Animation& animation,
                                            std::span<const ColourWord> palette) {
  if (palette.empty() || palette.size() > kMaxGifColours) return std::nullopt;
  std::unordered_map<ColourWord, GifPixelType> index_of;
  // Counts down so that the lowest index is stored last and wins: in a palette A, B, A the colour
  // A ends up at 0.
  for (std::size_t k = palette.size(); k-- > 0;) {
    index_of[palette[k]] = static_cast<GifPixelType>(k);
  }
  IndexedFrames indexed{.table = {palette.begin(), palette.end()}, .indices = {}};
  for (const AnimationFrame& frame : animation.frames) {
    std::vector<GifPixelType>& out = indexed.indices.emplace_back(frame.picture.pixel_count());
    ColourWord last = ~ColourWord{0};
    GifPixelType last_index = 0;
    const std::span<const ColourWord> pixels = frame.picture.Pixels();
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      // A run of one colour reuses the last index and saves the hash lookup.
      if (pixels[i] != last) {
        const auto at = index_of.find(pixels[i]);
        if (at == index_of.end()) return std::nullopt;
        last = pixels[i];
        last_index = at->second;
      }
      out[i] = last_index;
    }
  }
  return indexed;
}

// Indices into the frames' colours in the order they first appear.
StatusOr<IndexedFrames> IndexByAppearance(const Animation& animation) {
  std::unordered_map<ColourWord, GifPixelType> index_of;
  IndexedFrames indexed;
  for (const AnimationFrame& frame : animation.frames) {
    std::vector<GifPixelType>& out = indexed.indices.emplace_back(frame.picture.pixel_count());
    ColourWord last = ~ColourWord{0};
    GifPixelType last_index = 0;
    const std::span<const ColourWord> pixels = frame.picture.Pixels();
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const ColourWord c = pixels[i];
      if (c != last) {
        // The table's size before the push is the new colour's index, so the third colour gets 2.
        // For the 257th the cast wraps to 0, but the size test returns before that index is used.
        const auto [at, added] =
            index_of.try_emplace(c, static_cast<GifPixelType>(indexed.table.size()));
        if (added) {
          if (indexed.table.size() == kMaxGifColours) {
            return Status::Error(
                "a GIF holds at most 256 colours and the picture has more (save it as PNG or "
                "WebP, or dither to fewer levels)");
          }
          indexed.table.push_back(c);
        }
        last = c;
        last_index = at->second;
      }
      out[i] = last_index;
    }
  }
  return indexed;
}

// The rectangle of `now` that differs from `before` (rows of `width`), or
// its first pixel when none does.
ScreenRect ChangedRect(const std::vector<GifPixelType>& before,
                       const std::vector<GifPixelType>& now, int width, int height) {
  // Starts inside out, so that the first changed row sets every edge. Changes at columns 3 to 5 of
  // row 2 and column 1 of row 4 give left 1, top 2, right 6, bottom 5.
  ScreenRect rect{width, height, 0, 0};
  for (int y = 0; y < height; ++y) {
    const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    const GifPixelType* a = before.data() + start;
    const GifPixelType* b = now.data() + start;
    // The two scans below have no bounds of their own; they stop because a row that gets past this
    // test has a differing column.
    if (std::memcmp(a, b, static_cast<std::size_t>(width)) == 0) continue;
    int first = 0;
    while (a[first] == b[first]) ++first;
    int last = width - 1;
    while (a[last] == b[last]) --last;
    rect.left = std::min(rect.left, first);
    rect.right = std::max(rect.right, last + 1);
    rect.top = std::min(rect.top, y);
    rect.bottom = y + 1;
  }
  // `right` is still 0 only if no row differed. One unchanged pixel is then stored, so that the
  // frame and its delay stay in the animation.
  if (rect.right == 0) return {0, 0, 1, 1};
  return rect;
}

// Rounds to the nearest hundredth, 44 ms to 4 and 45 ms to 5; the clamp keeps the result within
// the two bytes of the field.
int DelayHundredths(int delay_ms) { return std::clamp((delay_ms + 5) / 10, 0, 65535); }

}  // namespace

Status ReadGif(ByteSource& source, const PictureLimits& limits, Surface& picture,
               int& frame_count) {
  StatusOr<Reader> gif = OpenReader(source);
  if (!gif.ok()) return gif.status();
  FrameComposer composer(gif->get(), limits);
  if (Status status = composer.Open(); !status.ok()) return status;
  FrameControl control;
  std::optional<int> loop_count;
  StatusOr<bool> found = NextFrame(gif->get(), control, loop_count);
  if (!found.ok()) return found.status();
  if (!*found) return Status::Error("the GIF holds no frame");
  if (Status status = composer.Draw(control); !status.ok()) return status;
  picture = composer.canvas();
  // The frames after the first are counted, not decoded; a damaged one ends
  // the count, the first frame being whole.
  frame_count = 1;
  for (;;) {
    found = NextFrame(gif->get(), control, loop_count);
    // SkipFrame may run only once NextFrame has found a descriptor, and a frame whose data breaks
    // off is not counted.
    if (!found.ok() || !*found || !SkipFrame(gif->get()).ok()) break;
    ++frame_count;
  }
  return Status::Ok();
}

StatusOr<Animation> ReadGifAnimation(ByteSource& source, const PictureLimits& limits) {
  StatusOr<Reader> gif = OpenReader(source);
  if (!gif.ok()) return gif.status();
  FrameComposer composer(gif->get(), limits);
  if (Status status = composer.Open(); !status.ok()) return status;
  Animation animation;
  for (;;) {
    FrameControl control;
    StatusOr<bool> found = NextFrame(gif->get(), control, animation.loop_count);
    // Damage in a later frame fails the whole read here, where ReadGif would keep its first
    // picture.
    if (!found.ok()) return found.status();
    if (!*found) break;
    const std::int64_t frames = static_cast<std::int64_t>(animation.frames.size()) + 1;
    if (frames > kMaxAnimationFrames) {
      return Status::Error("the animation has more than " + std::to_string(kMaxAnimationFrames) +
                           " frames");
    }
    // A kept frame is a full screen however small its rectangle, so the screens are summed before
    // this one is drawn: ten frames of 1000 by 1000 need 10,000,000 pixels.
    if (frames * composer.screen_pixels() > limits.max_pixels) return FramesOverLimit(limits);
    if (Status status = composer.Draw(control); !status.ok()) return status;
    animation.frames.push_back({composer.canvas(), control.delay_ms});
  }
  if (animation.frames.empty()) return Status::Error("the GIF holds no frame");
  return animation;
}

Status WriteGif(const Surface& picture, std::span<const ColourWord> palette, ByteSink& sink) {
  Animation still;
  // One frame with delay 0 leaves `timed` false in WriteGifAnimation, so a still gets no control
  // extension.
  still.frames.push_back({picture, 0});
  return WriteGifAnimation(still, palette, sink);
}

Status WriteGifAnimation(const Animation& animation, std::span<const ColourWord> palette,
                         ByteSink& sink) {
  // There must be a frame for front() to return, and the first one's size is used for the row
  // arithmetic of them all.
  const Surface& first = animation.frames.front().picture;
  const int width = first.width();
  const int height = first.height();
  if (width > 65535 || height > 65535) {
    return Status::Error("a GIF is at most 65535 pixels a side");
  }
  std::optional<IndexedFrames> indexed = IndexByPalette(animation, palette);
  if (!indexed) {
    StatusOr<IndexedFrames> by_appearance = IndexByAppearance(animation);
    if (!by_appearance.ok()) return by_appearance.status();
    indexed = *std::move(by_appearance);
  }
  // A colour table holds a power of two entries, at least 2.
  int bits = 1;
  while ((std::size_t{1} << bits) < indexed->table.size()) ++bits;
  // Five colours give 3 bits and a table of 8; no pixel's index reaches the spare entries.
  const std::unique_ptr<ColorMapObject, MapDeleter> map(GifMakeMapObject(1 << bits, nullptr));
  if (map == nullptr) return Status::Error("not enough memory to encode the picture");
  for (std::size_t i = 0; i < indexed->table.size(); ++i) {
    const ColourWord c = indexed->table[i];
    map->Colors[i] = {static_cast<GifByteType>(RedOf(c)), static_cast<GifByteType>(GreenOf(c)),
                      static_cast<GifByteType>(BlueOf(c))};
  }
  int error = 0;
  GifFileType* gif = EGifOpen(&sink, WriteBytes, &error);
  if (gif == nullptr) return SinkFailure(sink);
  // Closing frees `gif`, so a caller has to return at once and not touch it again.
  const auto fail = [&]() {
    int ignored = 0;
    EGifCloseFile(gif, &ignored);
    return SinkFailure(sink);
  };
  // Has to come before the screen descriptor, because giflib writes the version stamp together
  // with it.
  EGifSetGifVersion(gif, true);
  if (EGifPutScreenDesc(gif, width, height, bits, 0, map.get()) == GIF_ERROR) return fail();
  if (animation.loop_count) {
    const int loops = std::clamp(*animation.loop_count, 0, 65535);
    // A count of 300 becomes the bytes 1, 44, 1: the sub-block's id, then 44 + 1 * 256.
    const std::array<GifByteType, 3> count = {1, static_cast<GifByteType>(loops & 0xFF),
                                              static_cast<GifByteType>(loops >> 8)};
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_ERROR ||
        EGifPutExtensionBlock(gif, 3, count.data()) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif) == GIF_ERROR) {
      return fail();
    }
  }
  const bool timed = animation.frames.size() > 1 || animation.frames.front().delay_ms != 0;
  for (std::size_t k = 0; k < animation.frames.size(); ++k) {
    const std::vector<GifPixelType>& indices = indexed->indices[k];
    // The first frame has nothing to differ from and is stored whole. Comparing indices amounts to
    // comparing colours for the others, because one table serves all frames and a colour has one
    // index in it.
    const ScreenRect rect = k == 0 ? ScreenRect{0, 0, width, height}
                                   : ChangedRect(indexed->indices[k - 1], indices, width, height);
    if (timed) {
      // Disposal 1: the frame is left in place for the next to be drawn on.
      const int delay = DelayHundredths(animation.frames[k].delay_ms);
      const std::array<GifByteType, 4> control = {1 << 2, static_cast<GifByteType>(delay & 0xFF),
                                                  static_cast<GifByteType>(delay >> 8), 0};
      if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control.data()) == GIF_ERROR) {
        return fail();
      }
    }
    const int rect_width = rect.right - rect.left;
    if (EGifPutImageDesc(gif, rect.left, rect.top, rect_width, rect.bottom - rect.top, false,
                         nullptr) == GIF_ERROR) {
      return fail();
    }
    for (int y = rect.top; y < rect.bottom; ++y) {
      // Rows lie `width` apart though only the rectangle's part is sent: with width 8, row 2 and
      // left 1 start at 17. giflib wants a non-const row; the vectors were not created const, so
      // the cast is allowed.
      auto* row = const_cast<GifPixelType*>(indices.data()) +
                  static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(rect.left);
      if (EGifPutLine(gif, row, rect_width) == GIF_ERROR) return fail();
    }
  }
  // giflib writes the trailer on closing, so a failure here means an unfinished file. The last
  // bytes may still sit in the sink's block until the sink is flushed.
  if (EGifCloseFile(gif, &error) == GIF_ERROR) return SinkFailure(sink);
  return Status::Ok();
}

}  // namespace tramelle::detail
