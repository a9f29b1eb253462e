// PNG through libpng: every colour type and bit depth, interlaced or not,
// transparency laid over white; written as 8-bit RGB.
//
// libpng reports an error by longjmp to the setjmp of the function that
// called into it. The functions marked "longjmp target" below therefore hold
// nothing with a destructor, and after the jump they only return; the
// libpng structures are owned and freed outside them.
#include <png.h>

#include <array>
#include <string_view>

#include "picture/picture_formats.h"

namespace tramelle::detail {
namespace {

// The most memory libpng may take for one chunk (text, ICC profile, ...);
// pixel data is read in pieces and is not bound by this.
constexpr png_alloc_size_t kChunkMemory = 8'000'000;
// The most ancillary chunks libpng keeps (text, unknown, sPLT).
constexpr png_uint_32 kChunkCount = 1000;

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t Be32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

// The extents from the IHDR chunk, and whether every chunk up to the closing
// IEND lies within the file. Checked before libpng sees the file: a few bytes
// could otherwise declare a chunk of gigabytes. Each step moves on by at
// least one chunk header.
struct ChunkWalk {
  bool whole = false;
  bool has_header = false;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

ChunkWalk WalkChunks(const ByteSource& source) {
  constexpr std::int64_t kChunkOverhead = 12;  // length, type, CRC
  ChunkWalk walk;
  const std::int64_t size = source.size();
  for (std::int64_t offset = kSignature.size(); offset + kChunkOverhead <= size;) {
    std::array<std::uint8_t, 16> head{};
    const std::size_t got = source.ReadAt(offset, head.data(), head.size());
    if (got < 8) break;
    const std::int64_t length = Be32(&head[0]);
    if (length > size - offset - kChunkOverhead) break;
    const std::string_view type(reinterpret_cast<const char*>(&head[4]), 4);
    if (offset == static_cast<std::int64_t>(kSignature.size()) && type == "IHDR" && length >= 8 &&
        got == head.size()) {
      walk.has_header = true;
      walk.width = Be32(&head[8]);
      walk.height = Be32(&head[12]);
    }
    if (type == "IEND") {
      walk.whole = true;
      break;
    }
    offset += kChunkOverhead + length;
  }
  return walk;
}

[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Warnings leave the picture readable; the user hears only of refusals.
void OnWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep out, std::size_t n) {
  auto* source = static_cast<ByteSource*>(png_get_io_ptr(png));
  if (source->Read(out, n) != n) png_error(png, "the file ends early");
}

void WriteBytes(png_structp png, png_bytep bytes, std::size_t n) {
  auto* sink = static_cast<ByteSink*>(png_get_io_ptr(png));
  if (!sink->Write(bytes, n)) png_error(png, "cannot write");
}

void FlushNothing(png_structp) {}

// What the reader turns each row into.
struct RowLayout {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int passes = 1;
  bool alpha = false;
  std::size_t row_bytes = 0;
};

// longjmp target. Reads the chunks before the pixel data and sets up rows of
// 8-bit R, G, B and alpha or a zero byte, which is the layout of a colour
// word (laid over white afterwards when there is alpha).
bool ReadInfo(png_structp png, png_infop info, RowLayout& layout) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  int bit_depth = 0;
  int colour_type = 0;
  png_get_IHDR(png, info, &layout.width, &layout.height, &bit_depth, &colour_type, nullptr, nullptr,
               nullptr);
  layout.alpha =
      (colour_type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  png_set_expand(png);  // palette and low bit depths to 8 bits, tRNS to alpha
  if (bit_depth == 16) png_set_scale_16(png);
  if ((colour_type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  if (!layout.alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  layout.passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  layout.row_bytes = png_get_rowbytes(png, info);
  return true;
}

// longjmp target. Decodes every pass into the picture's rows, then checks
// the chunks after the pixel data.
bool ReadRows(png_structp png, Surface& picture, const RowLayout& layout) {
  if (setjmp(png_jmpbuf(png))) return false;
  const bool blend_each_row = layout.alpha && layout.passes == 1;
  for (int pass = 0; pass < layout.passes; ++pass) {
    for (int y = 0; y < picture.height(); ++y) {
      png_read_row(png, reinterpret_cast<png_bytep>(picture.Row(y).data()), nullptr);
      if (blend_each_row) RgbaOverWhite(picture.Row(y));
    }
  }
  // An interlaced picture is whole only after its last pass.
  if (layout.alpha && !blend_each_row) {
    for (int y = 0; y < picture.height(); ++y) RgbaOverWhite(picture.Row(y));
  }
  png_read_end(png, nullptr);
  return true;
}

// longjmp target.
bool WriteRows(png_structp png, png_infop info, const Surface& picture) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width()),
               static_cast<png_uint_32>(picture.height()), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_filler(png, 0, PNG_FILLER_AFTER);  // drops the colour word's zero byte
  for (int y = 0; y < picture.height(); ++y)
    png_write_row(png, reinterpret_cast<png_const_bytep>(picture.Row(y).data()));
  png_write_end(png, nullptr);
  return true;
}

class ReadSession {
 public:
  ReadSession()
      : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning)),
        info_(png_ != nullptr ? png_create_info_struct(png_) : nullptr) {}
  ~ReadSession() { png_destroy_read_struct(&png_, &info_, nullptr); }
  ReadSession(const ReadSession&) = delete;
  ReadSession& operator=(const ReadSession&) = delete;

  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_;
  png_infop info_;
};

class WriteSession {
 public:
  WriteSession()
      : png_(png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning)),
        info_(png_ != nullptr ? png_create_info_struct(png_) : nullptr) {}
  ~WriteSession() { png_destroy_write_struct(&png_, &info_); }
  WriteSession(const WriteSession&) = delete;
  WriteSession& operator=(const WriteSession&) = delete;

  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_;
  png_infop info_;
};

}  // namespace

Status ReadPng(ByteSource& source, const PictureLimits& limits, Surface& picture) {
  const ChunkWalk walk = WalkChunks(source);
  if (!walk.whole) return Status::Error("the file is truncated or its chunks are damaged");
  if (walk.has_header) {
    if (Status size = CheckPictureSize(walk.width, walk.height, limits); !size.ok()) return size;
  }

  ReadSession session;
  if (session.info() == nullptr) return Status::Error(kNoMemory);
  png_structp png = session.png();
  png_set_user_limits(png, static_cast<png_uint_32>(limits.max_edge),
                      static_cast<png_uint_32>(limits.max_edge));
  png_set_chunk_malloc_max(png, kChunkMemory);
  png_set_chunk_cache_max(png, kChunkCount);
  source.Seek(0);
  png_set_read_fn(png, &source, ReadBytes);

  RowLayout layout;
  if (!ReadInfo(png, session.info(), layout)) return Status::Error(kDamagedHeader);
  if (Status size = CheckPictureSize(layout.width, layout.height, limits); !size.ok()) return size;
  if (layout.row_bytes != 4 * static_cast<std::size_t>(layout.width))
    return Status::Error("the picture uses a variant of PNG that cannot be read");
  Surface decoded =
      Surface::Uninitialized(static_cast<int>(layout.width), static_cast<int>(layout.height));
  if (!ReadRows(png, decoded, layout)) return Status::Error(kCorruptData);
  picture = std::move(decoded);
  return Status::Ok();
}

Status WritePng(const Surface& picture, ByteSink& sink) {
  WriteSession session;
  if (session.info() == nullptr) return Status::Error("not enough memory to encode the picture");
  png_set_write_fn(session.png(), &sink, WriteBytes, FlushNothing);
  if (WriteRows(session.png(), session.info(), picture)) return Status::Ok();
  std::string error = sink.error();
  return Status::Error(error.empty() ? "the picture cannot be encoded" : error);
}

}  // namespace tramelle::detail
