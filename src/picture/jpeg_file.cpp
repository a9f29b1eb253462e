// JPEG through libjpeg (libjpeg-turbo): grey, YCbCr, RGB and Adobe CMYK or
// YCCK pictures, baseline or progressive, Huffman or arithmetic coded.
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

#include <cstdlib>
#include <string_view>

#include "picture/camera_tags.h"
#include "picture/internal/picture_formats.h"

namespace tramelle::detail {
namespace {

// A file can hold endless tiny scans, each a pass over the blocks of the
// components it names, so the work is bounded twice: by the number of scans
// (each costs a little whatever the picture), and by the blocks all scans
// pass over, counted in passes over the whole picture. A sequential file
// names each component once: one pass. A progressive one refines the
// coefficients in a few passes (libjpeg's own script takes under 6); 10
// leave room for other encoders. A small allowance of blocks keeps tiny
// pictures with many scans readable.
constexpr int kMaxScans = 1000;
constexpr std::int64_t kSequentialPasses = 1;
constexpr std::int64_t kProgressivePasses = 10;
constexpr std::int64_t kSpareBlocks = 1 << 16;
// What the library may take beyond a progressive picture's coefficients.
constexpr long kWorkMemory = 64L << 20;

enum class Trouble { kNone, kCorruptData, kTooManyScans, kTooMuchWork, kOverBudget };

struct ErrorHandler {
  jpeg_error_mgr manager;  // first, so that the library's pointer is this one's
  std::jmp_buf jump;
  Trouble trouble;
  // The work budget, in blocks, and what the scans seen so far take of it;
  // the caller's budget, in pixels, and so in blocks of all components.
  std::int64_t budget_blocks;
  std::int64_t scan_blocks;
  int scans_counted;
  std::int64_t max_work;
  std::int64_t max_work_blocks;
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

[[noreturn]] void Stop(j_common_ptr common, Trouble trouble) {
  HandlerOf(common).trouble = trouble;
  std::longjmp(HandlerOf(common).jump, 1);
}

// Called before each piece of input is decoded, and so once a scan's header
// has been read and before its data: the scan is charged in full then.
void OnProgress(j_common_ptr common) {
  const auto* info = reinterpret_cast<j_decompress_ptr>(common);
  ErrorHandler& handler = HandlerOf(common);
  if (info->input_scan_number == handler.scans_counted) return;
  handler.scans_counted = info->input_scan_number;
  if (handler.scans_counted > kMaxScans) Stop(common, Trouble::kTooManyScans);
  for (int i = 0; i < info->comps_in_scan; ++i) {
    const jpeg_component_info& component = *info->cur_comp_info[i];
    handler.scan_blocks +=
        static_cast<std::int64_t>(component.width_in_blocks) * component.height_in_blocks;
  }
  if (handler.scan_blocks > handler.budget_blocks) Stop(common, Trouble::kTooMuchWork);
  if (handler.scan_blocks > handler.max_work_blocks) Stop(common, Trouble::kOverBudget);
}

// Sets the budgets of `handler` for the picture, and the caller's budget of
// `max_work` pixels, as the blocks of all components over that many pixels.
void SetBudgets(const jpeg_decompress_struct& info, std::int64_t max_work, ErrorHandler& handler) {
  std::int64_t blocks = 0;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& component = info.comp_info[c];
    blocks += static_cast<std::int64_t>(component.width_in_blocks) * component.height_in_blocks;
  }
  handler.budget_blocks =
      blocks * (info.progressive_mode ? kProgressivePasses : kSequentialPasses) + kSpareBlocks;
  handler.max_work = max_work;
  const std::int64_t pixels = static_cast<std::int64_t>(info.image_width) * info.image_height;
  // A pass over all blocks is `pixels` of work.
  handler.max_work_blocks =
      max_work / pixels >= kProgressivePasses + 1
          ? INT64_MAX
          : static_cast<std::int64_t>(static_cast<double>(max_work) / static_cast<double>(pixels) *
                                      static_cast<double>(blocks));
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

// Whether the segments before the first scan follow each other within the
// file. Checked before libjpeg sees the file: it looks for the next marker
// byte by byte, through whatever lies between two segments, so a damaged
// header could cost a pass over a file of any size. A few stray bytes, or
// fill bytes, between segments are let through, as libjpeg reads on.
bool HeaderIsWhole(ByteSource& source) {
  constexpr int kMaxStrayBytes = 1024;
  int stray = 0;
  source.Seek(2);  // past the start of image the caller has seen
  for (;;) {
    int c = source.Get();
    while (c != 0xFF) {
      if (c < 0 || ++stray > kMaxStrayBytes) return false;
      c = source.Get();
    }
    while (c == 0xFF) {
      if (++stray > kMaxStrayBytes) return false;
      c = source.Get();
    }
    --stray;  // the marker's own 0xFF
    if (c < 0) return false;
    // A stuffed zero, or a marker without a segment, is out of place here.
    if (c == 0 || c == 0x01 || (c >= 0xD0 && c <= 0xD8)) {
      stray += 2;
      continue;
    }
    if (c == 0xDA || c == 0xD9) return true;  // a scan, or an end for libjpeg to refuse
    std::uint8_t length[2];
    if (source.Read(length, 2) != 2) return false;
    const int bytes = length[0] << 8 | length[1];
    if (bytes < 2 || source.position() + bytes - 2 > source.size()) return false;
    source.Seek(source.position() + bytes - 2);
  }
}

// Owns the decompressor; the handlers must outlive it.
class Session {
 public:
  Session() = default;
  ~Session() { jpeg_destroy_decompress(&info_); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  jpeg_decompress_struct& info() { return info_; }
  const jpeg_decompress_struct& info() const { return info_; }

 private:
  jpeg_decompress_struct info_{};
};

// longjmp target.
bool Create(jpeg_decompress_struct& info, ErrorHandler& handler) {
  if (setjmp(handler.jump)) return false;
  jpeg_create_decompress(&info);
  // EXIF (APP1) and ICC profiles (APP2) are kept for the tags read from
  // them; a segment holds at most 64 kB.
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
  return true;
}

// longjmp target. The profile's bytes, to be freed with free(), or none.
bool ReadIccProfile(jpeg_decompress_struct& info, ErrorHandler& handler, JOCTET*& profile,
                    unsigned int& length) {
  if (setjmp(handler.jump)) return false;
  if (!jpeg_read_icc_profile(&info, &profile, &length)) profile = nullptr;
  return true;
}

// Asks libjpeg for colour words (RGBX) or, for CMYK pictures, CMYK samples
// to convert; false for colour spaces that cannot be read.
bool ChooseOutputColourSpace(jpeg_decompress_struct& info) {
  switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_RGB:
    case JCS_YCbCr:
      info.out_color_space = JCS_EXT_RGBX;
      return true;
    case JCS_CMYK:
    case JCS_YCCK:
      info.out_color_space = JCS_CMYK;
      return true;
    default:
      return false;
  }
}

int OrientationOf(const jpeg_decompress_struct& info) {
  for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
    if (marker->marker != JPEG_APP0 + 1 || marker->data == nullptr) continue;
    const std::span<const std::uint8_t> bytes(marker->data, marker->data_length);
    if (bytes.size() >= 6 &&
        std::string_view(reinterpret_cast<const char*>(bytes.data()), 4) == "Exif") {
      return ExifOrientation(bytes, false);
    }
  }
  return 1;
}

std::string ProfileNameOf(jpeg_decompress_struct& info, ErrorHandler& handler) {
  JOCTET* profile = nullptr;
  unsigned int length = 0;
  if (!ReadIccProfile(info, handler, profile, length) || profile == nullptr) return {};
  std::string name = NonSrgbProfileName(std::span(profile, length));
  std::free(profile);
  return name;
}

// longjmp target.
bool ReadHeader(jpeg_decompress_struct& info, ErrorHandler& handler) {
  if (setjmp(handler.jump)) return false;
  jpeg_read_header(&info, TRUE);
  return true;
}

// longjmp target. A picture of several scans is read whole here.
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
    if (static_cast<std::int64_t>(first + count) * picture.width() > handler.max_work) {
      handler.trouble = Trouble::kOverBudget;
      return false;
    }
    for (int k = 0; k < count; ++k)
      rows[k] = reinterpret_cast<JSAMPROW>(picture.Row(first + k).data());
    const int got =
        static_cast<int>(jpeg_read_scanlines(&info, rows, static_cast<JDIMENSION>(count)));
    if (got <= 0) return false;
    for (int k = 0; k < got; ++k) FinishRow(picture.Row(first + k), cmyk);
  }
  // Whatever follows the last row is not read: more scans, or bytes of any
  // length, would only cost time.
  return true;
}

std::string StartFailure(const jpeg_decompress_struct& info, const ErrorHandler& handler) {
  if (handler.trouble == Trouble::kTooManyScans)
    return "the picture has more than " + std::to_string(kMaxScans) + " scans";
  if (handler.trouble == Trouble::kTooMuchWork)
    return "the picture has more scans than a picture of its size needs";
  if (handler.trouble == Trouble::kOverBudget) return kOverBudget;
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

// The decompressor and everything it calls back into, in one place that
// does not move: one decoding, shared by the whole-picture reader and the
// row reader.
class JpegDecoder {
 public:
  JpegDecoder() = default;
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  // Reads the header and starts the decompression, the picture's size
  // checked against `limits`. A progressive picture, which is whole only
  // after its last scan, is read no further than its header unless
  // `whole`, when its coefficients may take the memory they need.
  Status Open(ByteSource& source, const PictureLimits& limits, bool whole) {
    jpeg_std_error(&handler_.manager);
    handler_.manager.error_exit = OnError;
    handler_.manager.emit_message = OnMessage;
    handler_.manager.output_message = OutputNothing;
    progress_.progress_monitor = OnProgress;
    input_.manager.init_source = StartInput;
    input_.manager.fill_input_buffer = FillInput;
    input_.manager.skip_input_data = SkipInput;
    input_.manager.resync_to_restart = jpeg_resync_to_restart;
    input_.manager.term_source = EndInput;
    input_.source = &source;
    if (!HeaderIsWhole(source)) return Status::Error(kDamagedHeader);
    source.Seek(0);
    jpeg_decompress_struct& info = session_.info();
    info.err = &handler_.manager;
    if (!Create(info, handler_)) return Status::Error(kNoMemory);
    info.src = &input_.manager;
    info.progress = &progress_;
    if (!ReadHeader(info, handler_)) {
      return Status::Error(info.err->msg_code == JERR_OUT_OF_MEMORY ? kNoMemory : kDamagedHeader);
    }
    if (Status size = CheckPictureSize(info.image_width, info.image_height, limits); !size.ok())
      return size;
    // Read no further: the caller reads the picture whole.
    progressive_ = jpeg_has_multiple_scans(&info) != 0;
    if (!whole && progressive_) return Status::Ok();
    orientation_ = OrientationOf(info);
    colour_profile_ = ProfileNameOf(info, handler_);
    if (!ChooseOutputColourSpace(info))
      return Status::Error("the picture uses a variant of JPEG that cannot be read");
    info.mem->max_memory_to_use = whole ? MemoryFor(info) : kWorkMemory;
    SetBudgets(info, limits.max_work, handler_);
    if (!Start(info, handler_)) return Status::Error(StartFailure(info, handler_));
    if (info.output_width != info.image_width || info.output_height != info.image_height ||
        info.output_components != 4) {
      return Status::Error("the picture uses a variant of JPEG that cannot be read");
    }
    return Status::Ok();
  }

  int width() const { return static_cast<int>(session_.info().output_width); }
  int height() const { return static_cast<int>(session_.info().output_height); }
  int orientation() const { return orientation_; }
  const std::string& colour_profile() const { return colour_profile_; }
  bool progressive() const { return progressive_; }
  jpeg_decompress_struct& info() { return session_.info(); }
  ErrorHandler& handler() { return handler_; }

  // Why the decoding stopped.
  Status Failure() { return Status::Error(StartFailure(session_.info(), handler_)); }

 private:
  ErrorHandler handler_{};
  jpeg_progress_mgr progress_{};
  Input input_{};
  Session session_;  // last, so that it goes first
  int orientation_ = 1;
  std::string colour_profile_;
  bool progressive_ = false;
};

}  // namespace

Status ReadJpeg(ByteSource& source, const PictureLimits& limits, Surface& picture,
                PictureExtras& extras) {
  JpegDecoder decoder;
  if (Status status = decoder.Open(source, limits, true); !status.ok()) return status;
  Surface decoded = Surface::Uninitialized(decoder.width(), decoder.height());
  if (!ReadRows(decoder.info(), decoder.handler(), decoded)) return decoder.Failure();
  picture = std::move(decoded);
  extras.colour_profile = decoder.colour_profile();
  extras.orientation = decoder.orientation();
  return Status::Ok();
}

namespace {

// longjmp target. Decodes the next `count` rows; as for a whole picture,
// nothing after the last row is read.
bool ReadNextRows(jpeg_decompress_struct& info, ErrorHandler& handler, std::span<ColourWord> out,
                  int count) {
  if (setjmp(handler.jump)) return false;
  const bool cmyk = IsCmyk(info);
  const std::size_t width = out.size() / static_cast<std::size_t>(count);
  for (int done = 0; done < count;) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(out.data() + static_cast<std::size_t>(done) * width);
    if (jpeg_read_scanlines(&info, &row, 1) != 1) return false;
    FinishRow(out.subspan(static_cast<std::size_t>(done) * width, width), cmyk);
    ++done;
  }
  return true;
}

// The rows of a sequential picture, handed out in order from the top.
class JpegRows final : public RowReader {
 public:
  Status Open(ByteSource& source) {
    if (Status status = decoder_.Open(source, kNoLimits, false); !status.ok()) return status;
    if (decoder_.progressive()) return Status::Ok();
    SetTags(decoder_.orientation(), decoder_.colour_profile());
    SetExtents(decoder_.width(), decoder_.height());
    return Status::Ok();
  }

  bool progressive() const { return decoder_.progressive(); }

  bool AnyOrder() const override { return false; }

  Status ReadRows(int first_row, int count, std::span<ColourWord> out) override {
    if (failed_ || first_row != next_row_) return Status::Error(kCorruptData);
    next_row_ += count;
    if (!ReadNextRows(decoder_.info(), decoder_.handler(), out, count)) {
      failed_ = true;
      return decoder_.Failure();
    }
    return Status::Ok();
  }

 private:
  JpegDecoder decoder_;
  int next_row_ = 0;
  bool failed_ = false;
};

}  // namespace

StatusOr<std::unique_ptr<RowReader>> OpenJpegRows(ByteSource& source, const RowOpening& how) {
  auto rows = std::make_unique<JpegRows>();
  if (Status status = rows->Open(source); !status.ok()) return status;
  if (rows->progressive()) {
    rows.reset();
    return HoldWholePicture(source, PictureFormat::kJpeg, how);
  }
  return std::unique_ptr<RowReader>(std::move(rows));
}

}  // namespace tramelle::detail
