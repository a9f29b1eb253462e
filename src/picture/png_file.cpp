// PNG through libpng: every colour type and bit depth, interlaced or not,
// transparency laid over white (its alpha kept aside); written in the
// smallest exact layout (see png_layout.h). Palette and grey pictures are
// written here chunk by chunk. From level 7 on the own deflate encoder
// (deflate_encoder.h) compresses them, in about half the time of zlib at 7
// and smaller than zlib's stream at 7, which is ImageMagick's: with the
// palette in ImageMagick's order and its file adding chunks of its own, its
// file of the same pixels is then not the smaller (bench/png-size-corpus
// counts). Below 7 libdeflate compresses, faster still, for a file a few per
// cent larger. Full colour goes through libpng. Pictures without alpha are
// written a few rows at a time, whether they are held whole or not, so that
// both give the same file.
//
// libpng reports an error by longjmp to the setjmp of the function that
// called into it. The functions marked "longjmp target" below therefore hold
// nothing with a destructor, and after the jump they only return; the
// libpng structures are owned and freed outside them.
#include <libdeflate.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "picture/camera_tags.h"
#include "picture/deflate_encoder.h"
#include "picture/picture_formats.h"
#include "picture/png_layout.h"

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
// could otherwise declare a chunk of gigabytes. The walk stops at the first
// chunk that cannot be one, so that a damaged file is refused at once
// whatever its size; it reads the file front to back, a block at a time.
struct ChunkWalk {
  bool whole = false;
  bool has_header = false;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// A chunk type is four ASCII letters.
bool IsChunkType(const std::uint8_t* type) {
  return std::all_of(type, type + 4, [](std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

ChunkWalk WalkChunks(ByteSource& source) {
  constexpr std::int64_t kChunkOverhead = 12;  // length, type, CRC
  constexpr std::int64_t kMaxLength = 0x7FFFFFFF;
  ChunkWalk walk;
  const std::int64_t size = source.size();
  for (std::int64_t offset = kSignature.size(); offset + kChunkOverhead <= size;) {
    std::array<std::uint8_t, 16> head{};
    source.Seek(offset);
    const std::size_t got = source.Read(head.data(), head.size());
    if (got < 8) break;
    const std::int64_t length = Be32(&head[0]);
    if (length > kMaxLength || length > size - offset - kChunkOverhead) break;
    if (!IsChunkType(&head[4])) break;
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

// What ended a reading or a writing early, beside damaged data.
struct Trouble {
  bool no_memory = false;
};

// libpng tells of a failed allocation in words only.
bool IsAboutMemory(std::string_view message) {
  for (std::string_view word : {"memory", "Memory"}) {
    if (message.find(word) != message.npos) return true;
  }
  return false;
}

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
  if (auto* trouble = static_cast<Trouble*>(png_get_error_ptr(png));
      trouble != nullptr && message != nullptr && IsAboutMemory(message)) {
    trouble->no_memory = true;
  }
  png_longjmp(png, 1);
}
// Warnings leave the picture readable; the user hears only of refusals.
void OnWarning(png_structp, png_const_charp) {}

// The file's bytes for libpng, and where the reading of rows stands. Once
// the last row is whole nothing more is read: libpng would go on to inflate
// whatever compressed data follows, of any length, and check the chunks
// after it.
struct Input {
  ByteSource* source = nullptr;
  bool last_row_started = false;
  png_uint_32 row_of_last = 0;  // libpng's row and pass while it reads the last row
  png_byte pass_of_last = 0;
  bool rows_complete = false;
  std::int64_t max_work = INT64_MAX;  // pixels of rows, over all passes
  bool over_budget = false;

  void StartLastRow(png_structp png) {
    last_row_started = true;
    row_of_last = png_get_current_row_number(png);
    pass_of_last = png_get_current_pass_number(png);
  }
  bool LastRowDone(png_structp png) const {
    return last_row_started && (png_get_current_row_number(png) != row_of_last ||
                                png_get_current_pass_number(png) != pass_of_last);
  }
};

void ReadBytes(png_structp png, png_bytep out, std::size_t n) {
  auto* input = static_cast<Input*>(png_get_io_ptr(png));
  if (input->LastRowDone(png)) {
    input->rows_complete = true;
    png_error(png, "the rows are complete");
  }
  if (input->source->Read(out, n) != n) png_error(png, "the file ends early");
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

// Keeps the alpha bytes of a row of R, G, B, A pixels in `alpha`, then lays
// the row over white.
void SplitAlpha(std::span<ColourWord> row, std::uint8_t* alpha) {
  for (std::size_t x = 0; x < row.size(); ++x) alpha[x] = static_cast<std::uint8_t>(row[x] >> 24);
  RgbaOverWhite(row);
}

std::uint8_t* AlphaRow(std::uint8_t* alpha, const Surface& picture, int y) {
  return alpha + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width());
}

// longjmp target. Decodes every pass into the picture's rows; a row with
// alpha is laid over white as it comes, its alpha kept in `alpha`, unless
// passes follow. Returns false when the data is damaged.
bool ReadPasses(png_structp png, Input& input, Surface& picture, const RowLayout& layout,
                std::uint8_t* alpha) {
  if (setjmp(png_jmpbuf(png))) return input.rows_complete;
  const bool blend_each_row = layout.alpha && layout.passes == 1;
  for (int pass = 0; pass < layout.passes; ++pass) {
    for (int y = 0; y < picture.height(); ++y) {
      if ((static_cast<std::int64_t>(pass) * picture.height() + y + 1) * picture.width() >
          input.max_work) {
        input.over_budget = true;
        return false;
      }
      if (pass + 1 == layout.passes && y + 1 == picture.height()) input.StartLastRow(png);
      png_read_row(png, reinterpret_cast<png_bytep>(picture.Row(y).data()), nullptr);
      if (blend_each_row) SplitAlpha(picture.Row(y), AlphaRow(alpha, picture, y));
    }
  }
  return true;
}

// With alpha, `alpha` holds a byte for every pixel.
bool ReadRows(png_structp png, Input& input, Surface& picture, const RowLayout& layout,
              std::uint8_t* alpha) {
  if (!ReadPasses(png, input, picture, layout, alpha)) return false;
  if (!layout.alpha) return true;
  const int last = picture.height() - 1;
  if (layout.passes == 1) {
    // The last row was whole when the reading stopped, before its blend.
    if (input.rows_complete) SplitAlpha(picture.Row(last), AlphaRow(alpha, picture, last));
    return true;
  }
  // An interlaced picture is whole only after its last pass.
  for (int y = 0; y < picture.height(); ++y)
    SplitAlpha(picture.Row(y), AlphaRow(alpha, picture, y));
  return true;
}

// The name of a colour profile that is not sRGB, as PictureExtras tells it.
std::string ProfileName(png_structp png, png_infop info) {
  if (png_get_valid(png, info, PNG_INFO_sRGB) != 0) return {};
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 length = 0;
  if (png_get_iCCP(png, info, &name, &compression, &profile, &length) == 0 || profile == nullptr)
    return {};
  return NonSrgbProfileName(std::span(profile, length));
}

int Orientation(png_structp png, png_infop info) {
  png_uint_32 length = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(png, info, &length, &exif) == 0 || exif == nullptr) return 1;
  return ExifOrientation(std::span(exif, length), true);
}

int ColourTypeOf(PngLayout::Kind kind) {
  switch (kind) {
    case PngLayout::Kind::kRgba:
      return PNG_COLOR_TYPE_RGB_ALPHA;
    case PngLayout::Kind::kPalette:
      return PNG_COLOR_TYPE_PALETTE;
    case PngLayout::Kind::kGrey:
      return PNG_COLOR_TYPE_GRAY;
    case PngLayout::Kind::kRgb:
      break;
  }
  return PNG_COLOR_TYPE_RGB;
}

// longjmp target. RGBA rows, made in `row`, four bytes a pixel.
bool WriteRgbaRows(png_structp png, png_infop info, const Surface& picture,
                   std::span<const std::uint8_t> alpha, std::uint8_t* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_info(png, info);
  const auto width = static_cast<std::size_t>(picture.width());
  for (int y = 0; y < picture.height(); ++y) {
    const std::span<const ColourWord> pixels = picture.Row(y);
    for (std::size_t x = 0; x < width; ++x) {
      const ColourWord c = pixels[x];
      row[4 * x] = static_cast<std::uint8_t>(RedOf(c));
      row[4 * x + 1] = static_cast<std::uint8_t>(GreenOf(c));
      row[4 * x + 2] = static_cast<std::uint8_t>(BlueOf(c));
      row[4 * x + 3] = alpha[static_cast<std::size_t>(y) * width + x];
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}

// longjmp target. The header of an RGB or RGBA picture, before
// png_write_info.
bool WriteHeader(png_structp png, png_infop info, int width, int height, const PngLayout& layout,
                 int compression) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               layout.bit_depth, ColourTypeOf(layout.kind), PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, compression);
  return true;
}

void AppendBe32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// One chunk: length, type, data, and the CRC-32 of type and data.
bool WriteChunk(ByteSink& sink, std::string_view type, std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> head;
  AppendBe32(head, static_cast<std::uint32_t>(data.size()));
  head.insert(head.end(), type.begin(), type.end());
  std::uint32_t crc = libdeflate_crc32(0, head.data() + 4, 4);
  // Not called for no data: given no buffer, libdeflate starts the CRC anew.
  if (!data.empty()) crc = libdeflate_crc32(crc, data.data(), data.size());
  std::vector<std::uint8_t> tail;
  AppendBe32(tail, crc);
  return sink.Write(head.data(), head.size()) &&
         (data.empty() || sink.Write(data.data(), data.size())) &&
         sink.Write(tail.data(), tail.size());
}

class Compressor {
 public:
  explicit Compressor(int level) : compressor_(libdeflate_alloc_compressor(level)) {}
  ~Compressor() { libdeflate_free_compressor(compressor_); }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
  libdeflate_compressor* get() const { return compressor_; }

 private:
  libdeflate_compressor* compressor_;
};

// The level from which the own encoder compresses palette and grey rows.
constexpr int kOwnEncoderFrom = 7;

// `bytes` as a zlib stream from libdeflate, below level 7; empty when it
// could not be made.
std::vector<std::uint8_t> Compressed(std::span<const std::uint8_t> bytes, int level) {
  const Compressor compressor(level);
  if (compressor.get() == nullptr) return {};
  std::vector<std::uint8_t> stream(libdeflate_zlib_compress_bound(compressor.get(), bytes.size()));
  stream.resize(libdeflate_zlib_compress(compressor.get(), bytes.data(), bytes.size(),
                                         stream.data(), stream.size()));
  return stream;
}

class ReadSession {
 public:
  ReadSession()
      : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, &trouble_, OnError, OnWarning)),
        info_(png_ != nullptr ? png_create_info_struct(png_) : nullptr) {}
  ~ReadSession() { png_destroy_read_struct(&png_, &info_, nullptr); }
  ReadSession(const ReadSession&) = delete;
  ReadSession& operator=(const ReadSession&) = delete;

  png_structp png() const { return png_; }
  png_infop info() const { return info_; }
  bool ran_out_of_memory() const { return trouble_.no_memory; }

 private:
  Trouble trouble_;  // before the structures that point to it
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

Status ReadPng(ByteSource& source, const PictureLimits& limits, Surface& picture,
               PictureExtras& extras) {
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
  Input input;
  input.source = &source;
  input.max_work = limits.max_work;
  png_set_read_fn(png, &input, ReadBytes);

  RowLayout layout;
  if (!ReadInfo(png, session.info(), layout))
    return Status::Error(session.ran_out_of_memory() ? kNoMemory : kDamagedHeader);
  if (Status size = CheckPictureSize(layout.width, layout.height, limits); !size.ok()) return size;
  if (layout.row_bytes != 4 * static_cast<std::size_t>(layout.width))
    return Status::Error("the picture uses a variant of PNG that cannot be read");
  Surface decoded =
      Surface::Uninitialized(static_cast<int>(layout.width), static_cast<int>(layout.height));
  std::vector<std::uint8_t> alpha(layout.alpha ? decoded.pixel_count() : 0);
  if (!ReadRows(png, input, decoded, layout, alpha.data())) {
    if (input.over_budget) return Status::Error(kOverBudget);
    return Status::Error(session.ran_out_of_memory() ? kNoMemory : kCorruptData);
  }
  picture = std::move(decoded);
  extras.alpha = std::move(alpha);
  extras.colour_profile = ProfileName(png, session.info());
  extras.orientation = Orientation(png, session.info());
  return Status::Ok();
}

Status WritePng(const Surface& picture, ByteSink& sink, const SaveOptions& options) {
  const bool has_alpha = options.alpha.size() == picture.pixel_count();
  const PngLayout layout = ChoosePngLayout(picture, has_alpha);
  const int compression = std::clamp(options.png_compression, 0, 9);
  if (layout.kind != PngLayout::Kind::kRgba) {
    // The rows go through the writer that takes them a few at a time, so
    // that a picture written whole and one written as it is rendered are
    // the same file.
    Status status = Status::Ok();
    const std::unique_ptr<RowWriter> writer =
        OpenPngRowWriter(sink, picture.width(), picture.height(), layout, compression, status);
    if (writer == nullptr) return status;
    if (picture.height() > 0) {
      if (status = writer->WriteRows(0, picture.height(), picture.Pixels()); !status.ok())
        return status;
    }
    return writer->Finish();
  }
  std::vector<std::uint8_t> row(4 * static_cast<std::size_t>(picture.width()));
  WriteSession session;
  if (session.info() == nullptr) return Status::Error("not enough memory to encode the picture");
  png_set_write_fn(session.png(), &sink, WriteBytes, FlushNothing);
  if (WriteHeader(session.png(), session.info(), picture.width(), picture.height(), layout,
                  compression) &&
      WriteRgbaRows(session.png(), session.info(), picture, options.alpha, row.data())) {
    return Status::Ok();
  }
  std::string error = sink.error();
  return Status::Error(error.empty() ? "the picture cannot be encoded" : error);
}

}  // namespace tramelle::detail

namespace tramelle::detail {
namespace {

// longjmp target. Decodes the next `count` rows of a non-interlaced
// picture of `height` rows from `first_row` on; as for a whole picture,
// nothing after the last row is read.
bool ReadNextRows(png_structp png, Input& input, std::span<ColourWord> out, int first_row,
                  int count, int height) {
  if (setjmp(png_jmpbuf(png))) return input.rows_complete;
  const std::size_t width = out.size() / static_cast<std::size_t>(count);
  for (int k = 0; k < count; ++k) {
    if (first_row + k + 1 == height) input.StartLastRow(png);
    png_read_row(png, reinterpret_cast<png_bytep>(out.data() + static_cast<std::size_t>(k) * width),
                 nullptr);
  }
  return true;
}

// The session and what its reading function sees, in one place that does
// not move.
class PngRows final : public RowReader {
 public:
  explicit PngRows(ByteSource& source) { input_.source = &source; }

  // Reads the chunks before the pixel data. False and no refusal: an
  // interlaced picture, whole only after its last pass.
  bool Open(Status& refusal) {
    constexpr png_uint_32 kLargestExtent = 0x7FFFFFFF;  // what the format holds
    if (session_.info() == nullptr) {
      refusal = Status::Error(kNoMemory);
      return false;
    }
    png_structp png = session_.png();
    png_set_user_limits(png, kLargestExtent, kLargestExtent);
    png_set_chunk_malloc_max(png, kChunkMemory);
    png_set_chunk_cache_max(png, kChunkCount);
    input_.source->Seek(0);
    png_set_read_fn(png, &input_, ReadBytes);
    RowLayout layout;
    if (!ReadInfo(png, session_.info(), layout)) {
      refusal = Status::Error(session_.ran_out_of_memory() ? kNoMemory : kDamagedHeader);
      return false;
    }
    refusal = CheckPictureSize(layout.width, layout.height, kNoLimits);
    if (!refusal.ok() || layout.passes != 1) return false;
    if (layout.row_bytes != 4 * static_cast<std::size_t>(layout.width)) {
      refusal = Status::Error("the picture uses a variant of PNG that cannot be read");
      return false;
    }
    alpha_ = layout.alpha;
    SetExtents(static_cast<int>(layout.width), static_cast<int>(layout.height));
    SetTags(Orientation(png, session_.info()), ProfileName(png, session_.info()));
    return true;
  }

  bool AnyOrder() const override { return false; }

  Status ReadRows(int first_row, int count, std::span<ColourWord> out) override {
    if (failed_ || first_row != next_row_) return Status::Error(kCorruptData);
    next_row_ += count;
    if (!ReadNextRows(session_.png(), input_, out, first_row, count, height())) {
      failed_ = true;
      return Status::Error(session_.ran_out_of_memory() ? kNoMemory : kCorruptData);
    }
    // Rows with alpha are laid over white once whole, the last one too when
    // the reading stopped inside it.
    if (alpha_) RgbaOverWhite(out);
    return Status::Ok();
  }

 private:
  ReadSession session_;
  Input input_;
  bool alpha_ = false;
  int next_row_ = 0;
  bool failed_ = false;
};

}  // namespace

OpenedRows OpenPngRows(ByteSource& source) {
  const ChunkWalk walk = WalkChunks(source);
  if (!walk.whole)
    return {nullptr, Status::Error("the file is truncated or its chunks are damaged")};
  auto rows = std::make_unique<PngRows>(source);
  Status refusal = Status::Ok();
  if (!rows->Open(refusal)) return {nullptr, std::move(refusal)};
  return {std::move(rows)};
}

}  // namespace tramelle::detail

namespace tramelle::detail {
namespace {

// longjmp target.
bool StartRows(png_structp png, png_infop info, int width, int height, int compression) {
  if (!WriteHeader(png, info, width, height, PngLayout{}, compression)) return false;
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_info(png, info);
  png_set_filler(png, 0, PNG_FILLER_AFTER);  // drops the colour word's zero byte
  return true;
}

// longjmp target.
bool WriteNextRows(png_structp png, std::span<const ColourWord> rows, int count) {
  if (setjmp(png_jmpbuf(png))) return false;
  const std::size_t width = rows.size() / static_cast<std::size_t>(count);
  for (int k = 0; k < count; ++k) {
    png_write_row(
        png, reinterpret_cast<png_const_bytep>(rows.data() + static_cast<std::size_t>(k) * width));
  }
  return true;
}

// longjmp target.
bool EndRows(png_structp png) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, nullptr);
  return true;
}

// Full colour, through libpng.
class RgbRowWriter final : public RowWriter {
 public:
  explicit RgbRowWriter(ByteSink& sink) : sink_(sink) {}

  bool Start(int width, int height, int compression) {
    if (session_.info() == nullptr) return false;
    png_set_write_fn(session_.png(), &sink_, WriteBytes, FlushNothing);
    return StartRows(session_.png(), session_.info(), width, height, compression);
  }

  bool AnyOrder() const override { return false; }

  Status WriteRows(int, int count, std::span<const ColourWord> rows) override {
    return WriteNextRows(session_.png(), rows, count) ? Status::Ok() : Failure();
  }

  Status Finish() override { return EndRows(session_.png()) ? Status::Ok() : Failure(); }

 private:
  Status Failure() const {
    std::string error = sink_.error();
    return Status::Error(error.empty() ? "the picture cannot be encoded" : error);
  }

  ByteSink& sink_;
  WriteSession session_;
};

// The most compressed data in one IDAT chunk; a longer stream goes on in
// the next one.
constexpr std::size_t kIdatBytes = std::size_t{1} << 20;

// A palette or grey picture, chunk by chunk: rows packed, no filters (they
// only help where neighbouring samples are near in value, never between
// palette indices). From level 7 on the own encoder compresses the rows as
// they come, giving the stream that compressing them all at once gives;
// libdeflate, below 7, compresses only all at once, so there the packed rows
// (at most a byte a pixel) are held until the last one.
class PackedRowWriter final : public RowWriter {
 public:
  PackedRowWriter(ByteSink& sink, const PngLayout& layout, int level)
      : sink_(sink), layout_(layout), level_(level) {}
  PackedRowWriter(const PackedRowWriter&) = delete;
  PackedRowWriter& operator=(const PackedRowWriter&) = delete;

  // The signature and the chunks before the pixel data.
  Status Start(int width, int height) {
    row_.resize(
        (static_cast<std::size_t>(width) * static_cast<std::size_t>(layout_.bit_depth) + 7) / 8 +
        1);
    chunk_.resize(kIdatBytes);
    if (level_ >= kOwnEncoderFrom) {
      encoder_ = std::make_unique<DeflateEncoder>(DeflateSettingsOfLevel(level_));
    } else {
      held_.reserve(row_.size() * static_cast<std::size_t>(height));
    }
    std::vector<std::uint8_t> header;
    AppendBe32(header, static_cast<std::uint32_t>(width));
    AppendBe32(header, static_cast<std::uint32_t>(height));
    header.push_back(static_cast<std::uint8_t>(layout_.bit_depth));
    header.push_back(static_cast<std::uint8_t>(ColourTypeOf(layout_.kind)));
    header.insert(header.end(), {0, 0, 0});  // deflate, adaptive filters, not interlaced
    std::vector<std::uint8_t> palette;
    for (const ColourWord c : layout_.index.colours()) {
      palette.insert(palette.end(),
                     {static_cast<std::uint8_t>(RedOf(c)), static_cast<std::uint8_t>(GreenOf(c)),
                      static_cast<std::uint8_t>(BlueOf(c))});
    }
    const bool written =
        sink_.Write(kSignature.data(), kSignature.size()) && WriteChunk(sink_, "IHDR", header) &&
        (layout_.kind != PngLayout::Kind::kPalette || WriteChunk(sink_, "PLTE", palette));
    return written ? Status::Ok() : SinkFailure(sink_);
  }

  bool AnyOrder() const override { return false; }

  Status WriteRows(int, int count, std::span<const ColourWord> rows) override {
    const std::size_t width = rows.size() / static_cast<std::size_t>(count);
    for (int k = 0; k < count; ++k) {
      row_[0] = 0;  // filter: none
      PackPngRow(rows.subspan(static_cast<std::size_t>(k) * width, width), layout_,
                 row_.data() + 1);
      if (encoder_ == nullptr) {
        held_.insert(held_.end(), row_.begin(), row_.end());
        continue;
      }
      encoder_->Write(row_);
      if (!TakeStream()) return Failure();
    }
    return Status::Ok();
  }

  Status Finish() override {
    if (encoder_ != nullptr) {
      encoder_->Finish();
      if (!TakeStream()) return Failure();
    } else {
      const std::vector<std::uint8_t> compressed = Compressed(held_, level_);
      if (compressed.empty()) return NoMemory();
      for (std::size_t at = 0; at < compressed.size(); at += kIdatBytes) {
        const std::size_t n = std::min(kIdatBytes, compressed.size() - at);
        std::copy_n(compressed.begin() + static_cast<std::ptrdiff_t>(at), n, chunk_.begin());
        used_ = n;
        if (n == kIdatBytes && !WriteFullChunk()) return Failure();
      }
    }
    const bool written =
        (used_ == 0 || WriteChunk(sink_, "IDAT", std::span(chunk_).first(used_))) &&
        WriteChunk(sink_, "IEND", {});
    return written ? Status::Ok() : Failure();
  }

 private:
  static Status NoMemory() { return Status::Error("not enough memory to encode the picture"); }
  Status Failure() const { return sink_.error().empty() ? NoMemory() : SinkFailure(sink_); }

  bool WriteFullChunk() {
    used_ = 0;
    return WriteChunk(sink_, "IDAT", chunk_);
  }

  // Moves the stream the encoder has made into the chunk, each full chunk
  // going to the file.
  bool TakeStream() {
    const std::vector<std::uint8_t>& stream = encoder_->output();
    for (std::size_t at = 0; at < stream.size();) {
      const std::size_t n = std::min(kIdatBytes - used_, stream.size() - at);
      std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(at), n,
                  chunk_.begin() + static_cast<std::ptrdiff_t>(used_));
      used_ += n;
      at += n;
      if (used_ == kIdatBytes && !WriteFullChunk()) return false;
    }
    encoder_->ClearOutput();
    return true;
  }

  ByteSink& sink_;
  const PngLayout& layout_;
  int level_;
  std::vector<std::uint8_t> row_;            // one packed row and its filter byte
  std::vector<std::uint8_t> held_;           // below level 7: every row so far
  std::vector<std::uint8_t> chunk_;          // the IDAT chunk being filled
  std::size_t used_ = 0;                     // of chunk_
  std::unique_ptr<DeflateEncoder> encoder_;  // from level 7 on
};

}  // namespace

std::unique_ptr<RowWriter> OpenPngRowWriter(ByteSink& sink, int width, int height,
                                            const PngLayout& layout, int compression,
                                            Status& status) {
  if (layout.kind == PngLayout::Kind::kPalette || layout.kind == PngLayout::Kind::kGrey) {
    auto writer = std::make_unique<PackedRowWriter>(sink, layout, compression);
    status = writer->Start(width, height);
    if (!status.ok()) return nullptr;
    return writer;
  }
  auto writer = std::make_unique<RgbRowWriter>(sink);
  if (!writer->Start(width, height, compression)) {
    status = SinkFailure(sink);
    return nullptr;
  }
  return writer;
}

}  // namespace tramelle::detail
