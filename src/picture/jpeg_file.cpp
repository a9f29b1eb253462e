// JPEG through libjpeg (libjpeg-turbo): grey, YCbCr, RGB and Adobe CMYK or
// YCCK pictures, baseline or progressive.
//
// libjpeg reports an error by calling error_exit, which must not return; it
// jumps back to the setjmp of the function that called into the library.
// The functions marked "longjmp target" therefore hold nothing with a
// destructor, and after the jump they only return. A warning that the data
// is damaged counts as an error: the library would go on and fill the rest
// of the picture with grey.
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "picture/picture_formats.h"

namespace tramelle::detail {
namespace {

// More scans than any encoder writes; a progressive file can otherwise hold
// endless empty scans, each a pass over the whole picture.
constexpr int kMaxScans = 1000;
// What the library may take beyond a progressive picture's coefficients.
constexpr long kWorkMemory = 64L << 20;

enum class Trouble { kNone, kCorruptData, kTooManyScans };

struct ErrorHandler {
  jpeg_error_mgr manager;  // first, so that the library's pointer is this one's
  std::jmp_buf jump;
  Trouble trouble;
};

ErrorHandler& HandlerOf(j_common_ptr info) { return *reinterpret_cast<ErrorHandler*>(info->err); }

[[noreturn]] void OnError(j_common_ptr info) { std::longjmp(HandlerOf(info).jump, 1); }

void OnMessage(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
      HandlerOf(info).trouble = Trouble::kCorruptData;
      std::longjmp(HandlerOf(info).jump, 1);
    default:
      return;  // the picture reads on
  }
}

void OutputNothing(j_common_ptr) {}

void OnProgress(j_common_ptr common) {
  const auto* info = reinterpret_cast<j_decompress_ptr>(common);
  if (info->progressive_mode && info->input_scan_number > kMaxScans) {
    HandlerOf(common).trouble = Trouble::kTooManyScans;
    std::longjmp(HandlerOf(common).jump, 1);
  }
}

// The file's bytes for the library, a block at a time.
struct Input {
  jpeg_source_mgr manager;  // first, as for ErrorHandler
  ByteSource* source;
};

Input& InputOf(j_decompress_ptr info) { return *reinterpret_cast<Input*>(info->src); }

void StartInput(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr info) {
  Input& input = InputOf(info);
  const std::span<const std::uint8_t> bytes = input.source->Next();
  if (bytes.empty()) {
    // The library's own way of ending a file early: a warning, then an end
    // marker. The warning ends the decoding (see OnMessage).
    static constexpr JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    WARNMS(info, JWRN_JPEG_EOF);
    input.manager.next_input_byte = kEnd;
    input.manager.bytes_in_buffer = sizeof kEnd;
    return TRUE;
  }
  input.manager.next_input_byte = bytes.data();
  input.manager.bytes_in_buffer = bytes.size();
  return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  Input& input = InputOf(info);
  const auto n = static_cast<std::size_t>(count);
  if (n <= input.manager.bytes_in_buffer) {
    input.manager.next_input_byte += n;
    input.manager.bytes_in_buffer -= n;
    return;
  }
  input.source->Seek(input.source->position() +
                     static_cast<std::int64_t>(n - input.manager.bytes_in_buffer));
  input.manager.bytes_in_buffer = 0;
}

void EndInput(j_decompress_ptr) {}

// Owns the decompressor; the handlers must outlive it.
class Session {
 public:
  Session() = default;
  ~Session() { jpeg_destroy_decompress(&info_); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  jpeg_decompress_struct& info() { return info_; }

 private:
  jpeg_decompress_struct info_{};
};

// longjmp target.
bool Create(jpeg_decompress_struct& info, ErrorHandler& handler) {
  if (setjmp(handler.jump)) return false;
  jpeg_create_decompress(&info);
  return true;
}

// longjmp target.
bool ReadHeader(jpeg_decompress_struct& info, ErrorHandler& handler) {
  if (setjmp(handler.jump)) return false;
  jpeg_read_header(&info, TRUE);
  return true;
}

// longjmp target. A progressive picture is read whole here.
bool Start(jpeg_decompress_struct& info, ErrorHandler& handler) {
  if (setjmp(handler.jump)) return false;
  jpeg_start_decompress(&info);
  return true;
}

bool IsCmyk(const jpeg_decompress_struct& info) { return info.out_color_space == JCS_CMYK; }

// Rows as written by the library: R, G, B and a byte of 0xFF, or Adobe's
// inverted C, M, Y, K, become colour words.
void FinishRow(std::span<ColourWord> row, bool cmyk) {
  if (!cmyk) {
    for (ColourWord& pixel : row) pixel &= 0xFFFFFFu;
    return;
  }
  for (ColourWord& pixel : row) {
    const int k = static_cast<int>(pixel >> 24);
    pixel = PackColour(k * RedOf(pixel) / 255, k * GreenOf(pixel) / 255, k * BlueOf(pixel) / 255);
  }
}

// longjmp target.
bool ReadRows(jpeg_decompress_struct& info, ErrorHandler& handler, Surface& picture) {
  if (setjmp(handler.jump)) return false;
  const bool cmyk = IsCmyk(info);
  constexpr int kRowsAtOnce = 16;
  JSAMPROW rows[kRowsAtOnce];
  while (info.output_scanline < info.output_height) {
    const int first = static_cast<int>(info.output_scanline);
    const int count = std::min(kRowsAtOnce, picture.height() - first);
    for (int k = 0; k < count; ++k)
      rows[k] = reinterpret_cast<JSAMPROW>(picture.Row(first + k).data());
    const int got =
        static_cast<int>(jpeg_read_scanlines(&info, rows, static_cast<JDIMENSION>(count)));
    if (got <= 0) return false;
    for (int k = 0; k < got; ++k) FinishRow(picture.Row(first + k), cmyk);
  }
  jpeg_finish_decompress(&info);
  return true;
}

std::string StartFailure(const jpeg_decompress_struct& info, const ErrorHandler& handler) {
  if (handler.trouble == Trouble::kTooManyScans)
    return "the picture has more than " + std::to_string(kMaxScans) + " scans";
  if (handler.trouble == Trouble::kCorruptData) return kCorruptData;
  switch (info.err->msg_code) {
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE:
      return kNoMemory;
    case JERR_CONVERSION_NOTIMPL:
      return "the picture uses a variant of JPEG that cannot be read";
    default:
      return kCorruptData;
  }
}

// The memory of a progressive picture's coefficients, 64 of 2 bytes per
// block of each component, and the library's working memory.
long MemoryFor(const jpeg_decompress_struct& info) {
  std::int64_t bytes = kWorkMemory;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& component = info.comp_info[c];
    bytes += static_cast<std::int64_t>(component.width_in_blocks + 1) *
             (component.height_in_blocks + 1) * DCTSIZE2 * static_cast<std::int64_t>(sizeof(JCOEF));
  }
  return static_cast<long>(bytes);
}

}  // namespace

Status ReadJpeg(ByteSource& source, const PictureLimits& limits, Surface& picture) {
  ErrorHandler handler{};
  jpeg_std_error(&handler.manager);
  handler.manager.error_exit = OnError;
  handler.manager.emit_message = OnMessage;
  handler.manager.output_message = OutputNothing;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = OnProgress;
  Input input{};
  input.manager.init_source = StartInput;
  input.manager.fill_input_buffer = FillInput;
  input.manager.skip_input_data = SkipInput;
  input.manager.resync_to_restart = jpeg_resync_to_restart;
  input.manager.term_source = EndInput;
  input.source = &source;
  source.Seek(0);

  Session session;
  jpeg_decompress_struct& info = session.info();
  info.err = &handler.manager;
  if (!Create(info, handler)) return Status::Error(kNoMemory);
  info.src = &input.manager;
  info.progress = &progress;

  if (!ReadHeader(info, handler)) return Status::Error(kDamagedHeader);
  if (Status size = CheckPictureSize(info.image_width, info.image_height, limits); !size.ok())
    return size;
  switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_RGB:
    case JCS_YCbCr:
      info.out_color_space = JCS_EXT_RGBX;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      info.out_color_space = JCS_CMYK;
      break;
    default:
      return Status::Error("the picture uses a variant of JPEG that cannot be read");
  }
  info.mem->max_memory_to_use = MemoryFor(info);
  if (!Start(info, handler)) return Status::Error(StartFailure(info, handler));
  if (info.output_width != info.image_width || info.output_height != info.image_height ||
      info.output_components != 4) {
    return Status::Error("the picture uses a variant of JPEG that cannot be read");
  }
  Surface decoded = Surface::Uninitialized(static_cast<int>(info.output_width),
                                           static_cast<int>(info.output_height));
  if (!ReadRows(info, handler, decoded)) return Status::Error(StartFailure(info, handler));
  picture = std::move(decoded);
  return Status::Ok();
}

}  // namespace tramelle::detail
