#include "picture/gif_file.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "picture/internal/picture_formats.h"

namespace tramelle::detail {
namespace {

int ReadBytes(GifFileType* gif, GifByteType* out, int n) {
  auto* source = static_cast<ByteSource*>(gif->UserData);
  return static_cast<int>(source->Read(out, static_cast<std::size_t>(n)));
}

int WriteBytes(GifFileType* gif, const GifByteType* bytes, int n) {
  auto* sink = static_cast<ByteSink*>(gif->UserData);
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

// The transparent index a graphic control extension names, or -1.
int TransparentIndex(const GifByteType* block) {
  // Block: size 4, flags (bit 0: a transparent index is given), delay (2),
  // index.
  if (block == nullptr || block[0] < 4) return -1;
  return (block[1] & 1) != 0 ? block[4] : -1;
}

// The rows of a frame in the order an interlaced GIF stores them.
std::vector<int> StoredRowOrder(int height, bool interlaced) {
  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(height));
  if (!interlaced) {
    for (int y = 0; y < height; ++y) order.push_back(y);
    return order;
  }
  constexpr std::array<std::pair<int, int>, 4> kPasses = {{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};
  for (const auto& [start, step] : kPasses) {
    for (int y = start; y < height; y += step) order.push_back(y);
  }
  return order;
}

Status ReadFirstFrame(GifFileType* gif, const PictureLimits& limits, Surface& picture) {
  if (Status status = CheckPictureSize(gif->SWidth, gif->SHeight, limits); !status.ok()) {
    return status;
  }
  int transparent = -1;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) return ReadFailure(gif->Error);
    if (record == TERMINATE_RECORD_TYPE) return Status::Error("the GIF holds no frame");
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return ReadFailure(gif->Error);
      if (code == GRAPHICS_EXT_FUNC_CODE) transparent = TransparentIndex(block);
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return ReadFailure(gif->Error);
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return ReadFailure(gif->Error);
    break;
  }
  const GifImageDesc& frame = gif->Image;
  if (Status status = CheckPictureSize(frame.Width, frame.Height, limits); !status.ok()) {
    return status;
  }
  if (std::int64_t{frame.Width} * frame.Height + std::int64_t{gif->SWidth} * gif->SHeight >
      limits.max_work) {
    return Status::Error(kOverBudget);
  }
  const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  if (map == nullptr) return Status::Error("the GIF frame has no colour table");
  std::array<ColourWord, 256> colours{};
  colours.fill(kWhite);
  for (int i = 0; i < std::min(map->ColorCount, 256); ++i) {
    const GifColorType& c = map->Colors[i];
    colours[static_cast<std::size_t>(i)] = PackColour(c.Red, c.Green, c.Blue);
  }
  Surface canvas(gif->SWidth, gif->SHeight);
  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  for (const int y : StoredRowOrder(frame.Height, frame.Interlace)) {
    if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) return ReadFailure(gif->Error);
    const int row = frame.Top + y;
    if (row < 0 || row >= canvas.height()) continue;
    const std::span<ColourWord> out = canvas.Row(row);
    for (int x = 0; x < frame.Width; ++x) {
      const int index = line[static_cast<std::size_t>(x)];
      if (index >= map->ColorCount) return Status::Error(kCorruptData);
      const int column = frame.Left + x;
      if (column < 0 || column >= canvas.width() || index == transparent) continue;
      out[static_cast<std::size_t>(column)] = colours[static_cast<std::size_t>(index)];
    }
  }
  picture = std::move(canvas);
  return Status::Ok();
}

struct MapDeleter {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

}  // namespace

Status ReadGif(ByteSource& source, const PictureLimits& limits, Surface& picture) {
  int error = 0;
  Reader gif(DGifOpen(&source, ReadBytes, &error));
  if (gif == nullptr) return ReadFailure(error);
  return ReadFirstFrame(gif.get(), limits, picture);
}

Status WriteGif(const Surface& picture, ByteSink& sink) {
  if (picture.width() > 65535 || picture.height() > 65535) {
    return Status::Error("a GIF is at most 65535 pixels a side");
  }
  // The picture's colours in the order they first appear.
  std::unordered_map<ColourWord, GifPixelType> index_of;
  std::vector<ColourWord> colours;
  std::vector<GifPixelType> indices(picture.pixel_count());
  ColourWord last = ~ColourWord{0};
  GifPixelType last_index = 0;
  for (std::size_t i = 0; i < picture.pixel_count(); ++i) {
    const ColourWord c = picture.Pixels()[i];
    if (c != last) {
      const auto [at, added] = index_of.try_emplace(c, static_cast<GifPixelType>(colours.size()));
      if (added) {
        if (colours.size() == kMaxGifColours) {
          return Status::Error(
              "a GIF holds at most 256 colours and the picture has more (save it as PNG or "
              "WebP, or dither to fewer levels)");
        }
        colours.push_back(c);
      }
      last = c;
      last_index = at->second;
    }
    indices[i] = last_index;
  }
  // A colour table holds a power of two entries, at least 2.
  int bits = 1;
  while ((std::size_t{1} << bits) < colours.size()) ++bits;
  const std::unique_ptr<ColorMapObject, MapDeleter> map(GifMakeMapObject(1 << bits, nullptr));
  if (map == nullptr) return Status::Error("not enough memory to encode the picture");
  for (std::size_t i = 0; i < colours.size(); ++i) {
    map->Colors[i] = {static_cast<GifByteType>(RedOf(colours[i])),
                      static_cast<GifByteType>(GreenOf(colours[i])),
                      static_cast<GifByteType>(BlueOf(colours[i]))};
  }
  int error = 0;
  GifFileType* gif = EGifOpen(&sink, WriteBytes, &error);
  if (gif == nullptr) return SinkFailure(sink);
  const auto fail = [&]() {
    int ignored = 0;
    EGifCloseFile(gif, &ignored);
    return SinkFailure(sink);
  };
  EGifSetGifVersion(gif, true);
  if (EGifPutScreenDesc(gif, picture.width(), picture.height(), bits, 0, map.get()) == GIF_ERROR ||
      EGifPutImageDesc(gif, 0, 0, picture.width(), picture.height(), false, nullptr) == GIF_ERROR) {
    return fail();
  }
  for (int y = 0; y < picture.height(); ++y) {
    GifPixelType* row = indices.data() + static_cast<std::size_t>(y) * picture.Row(y).size();
    if (EGifPutLine(gif, row, picture.width()) == GIF_ERROR) return fail();
  }
  if (EGifCloseFile(gif, &error) == GIF_ERROR) return SinkFailure(sink);
  return Status::Ok();
}

}  // namespace tramelle::detail
