#include "picture/internal/png_decoder.h"

#include <png.h>

#include <algorithm>
#include <new>
#include <vector>

#include "picture/camera_tags.h"
#include "picture/internal/libpng_session.h"
#include "picture/internal/picture_formats.h"
#include "picture/internal/png_chunks.h"
#include "picture/rgb_samples.h"

namespace tramelle::detail {
namespace {

// The most memory libpng may take for one chunk (text, ICC profile, ...);
// pixel data is read in pieces and is not bound by this.
constexpr png_alloc_size_t kChunkMemory = 8'000'000;
// The most ancillary chunks libpng keeps (text, unknown, sPLT).
constexpr png_uint_32 kChunkCount = 1000;

// The file's bytes for libpng, and where the reading of rows stands.
struct Input {
  ByteSource* source = nullptr;
  bool last_row_started = false;
  png_uint_32 row_of_last = 0;  // libpng's row and pass while it reads the last row
  png_byte pass_of_last = 0;
  bool rows_complete = false;
  std::int64_t max_work = INT64_MAX;  // pixels of rows, over all passes
  bool over_budget = false;
  // The row of colour words the three-byte row libpng is making becomes;
  // null when there is none.
  ColourWord* made_into = nullptr;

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

// What the decoder turns each row into.
struct RowLayout {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int passes = 1;
  bool alpha = false;
  // Rows of three bytes a pixel, made colour words here: faster than
  // libpng's filler, which adds the fourth byte one pixel at a time.
  bool rgb = false;
  std::size_t row_bytes = 0;
};

// longjmp target. Reads the chunks before the pixel data and sets up rows of
// 8-bit R, G, B and alpha or a zero byte.
bool ReadInfo(png_structp png, png_infop info, RowLayout& layout) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  int bit_depth = 0;
  int colour_type = 0;
  int interlace = 0;
  png_get_IHDR(png, info, &layout.width, &layout.height, &bit_depth, &colour_type, &interlace,
               nullptr, nullptr);
  layout.alpha =
      (colour_type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  // The passes of an interlaced picture fill its rows in place, so those
  // rows must already be colour words.
  layout.rgb = !layout.alpha && interlace == PNG_INTERLACE_NONE;
  png_set_expand(png);  // palette and low bit depths to 8 bits, tRNS to alpha
  if (bit_depth == 16) png_set_scale_16(png);
  if ((colour_type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  if (!layout.alpha && !layout.rgb) png_set_filler(png, 0, PNG_FILLER_AFTER);
  layout.passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  layout.row_bytes = png_get_rowbytes(png, info);
  return true;
}

// longjmp target. Decodes `count` rows from `first_row` on into `out`, row
// `first_row` of pass `pass` being the picture's row number pass * height +
// first_row in the work budget. False when the data is damaged or the budget
// is spent.
bool DecodeRows(png_structp png, Input& input, const RowLayout& layout, int pass, int first_row,
                int count, ColourWord* out, std::uint8_t* rgb_row) {
  if (setjmp(png_jmpbuf(png))) {
    // libpng reads on past the last row once it has made it.
    if (input.rows_complete && input.made_into != nullptr)
      RgbToWords(rgb_row, input.made_into, layout.width);
    input.made_into = nullptr;
    return input.rows_complete;
  }
  const auto width = static_cast<std::int64_t>(layout.width);
  const auto height = static_cast<std::int64_t>(layout.height);
  for (int k = 0; k < count; ++k) {
    const std::int64_t y = first_row + k;
    if ((pass * height + y + 1) * width > input.max_work) {
      input.over_budget = true;
      return false;
    }
    if (pass + 1 == layout.passes && y + 1 == height) input.StartLastRow(png);
    ColourWord* row = out + static_cast<std::size_t>(k * width);
    if (layout.rgb) {
      input.made_into = row;
      png_read_row(png, rgb_row, nullptr);
      input.made_into = nullptr;
      RgbToWords(rgb_row, row, static_cast<std::size_t>(width));
    } else {
      png_read_row(png, reinterpret_cast<png_bytep>(row), nullptr);
    }
  }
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

}  // namespace

struct PngDecoder::State {
  PngReadSession session;
  Input input;
  RowLayout layout;
  std::vector<std::uint8_t> rgb_row;  // a row as libpng makes it, for layout.rgb
  int next_row = 0;
  bool failed = false;

  Status Failure() {
    failed = true;
    if (input.over_budget) return Status::Error(kOverBudget);
    return Status::Error(session.ran_out_of_memory() ? kNoMemory : kCorruptData);
  }
};

PngDecoder::PngDecoder(ByteSource& source) : state_(std::make_unique<State>()) {
  state_->input.source = &source;
}

PngDecoder::~PngDecoder() = default;

Status PngDecoder::Open(const PictureLimits& limits) {
  State& s = *state_;
  ByteSource& source = *s.input.source;
  const ChunkWalk walk = WalkChunks(source);
  if (!walk.whole) return Status::Error("the file is truncated or its chunks are damaged");
  // What the format holds at most: a picture held to less is refused from
  // its header chunk before libpng sees it; beyond, libpng judges the header.
  constexpr png_uint_32 kLargestExtent = 0x7FFFFFFF;
  if (walk.has_header && limits.max_edge < static_cast<std::int64_t>(kLargestExtent)) {
    if (Status size = CheckPictureSize(walk.width, walk.height, limits); !size.ok()) return size;
  }
  if (s.session.info() == nullptr) return Status::Error(kNoMemory);
  png_structp png = s.session.png();
  const auto edge = static_cast<png_uint_32>(
      std::min<std::int64_t>(limits.max_edge, static_cast<std::int64_t>(kLargestExtent)));
  png_set_user_limits(png, edge, edge);
  png_set_chunk_malloc_max(png, kChunkMemory);
  png_set_chunk_cache_max(png, kChunkCount);
  source.Seek(0);
  s.input.max_work = limits.max_work;
  png_set_read_fn(png, &s.input, ReadBytes);
  if (!ReadInfo(png, s.session.info(), s.layout))
    return Status::Error(s.session.ran_out_of_memory() ? kNoMemory : kDamagedHeader);
  if (Status size = CheckPictureSize(s.layout.width, s.layout.height, limits); !size.ok())
    return size;
  const std::size_t pixel_bytes = s.layout.rgb ? 3 : 4;
  if (s.layout.row_bytes != pixel_bytes * static_cast<std::size_t>(s.layout.width))
    return Status::Error("the picture uses a variant of PNG that cannot be read");
  try {
    if (s.layout.rgb) s.rgb_row.resize(s.layout.row_bytes);
  } catch (const std::bad_alloc&) {
    return Status::Error(kNoMemory);
  }
  return Status::Ok();
}

int PngDecoder::width() const { return static_cast<int>(state_->layout.width); }
int PngDecoder::height() const { return static_cast<int>(state_->layout.height); }
bool PngDecoder::interlaced() const { return state_->layout.passes != 1; }
bool PngDecoder::alpha() const { return state_->layout.alpha; }

int PngDecoder::orientation() const {
  return Orientation(state_->session.png(), state_->session.info());
}

std::string PngDecoder::colour_profile() const {
  return ProfileName(state_->session.png(), state_->session.info());
}

Status PngDecoder::ReadNextRows(std::span<ColourWord> rows) {
  State& s = *state_;
  const int count = static_cast<int>(rows.size() / s.layout.width);
  if (s.failed || interlaced() || s.next_row + count > height()) return Status::Error(kCorruptData);
  const int first_row = s.next_row;
  s.next_row += count;
  if (!DecodeRows(s.session.png(), s.input, s.layout, 0, first_row, count, rows.data(),
                  s.rgb_row.data()))
    return s.Failure();
  return Status::Ok();
}

Status PngDecoder::ReadPasses(Surface& picture) {
  State& s = *state_;
  if (s.failed) return Status::Error(kCorruptData);
  for (int pass = 0; pass < s.layout.passes; ++pass) {
    if (!DecodeRows(s.session.png(), s.input, s.layout, pass, 0, picture.height(),
                    picture.Pixels().data(), nullptr))
      return s.Failure();
  }
  return Status::Ok();
}

}  // namespace tramelle::detail
