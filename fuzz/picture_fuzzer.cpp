// Picture files for --picture: the first byte says which format the file's
// name would ask for, the rest is the file. Decoding must refuse or succeed
// within the limits, never crash or read out of bounds. Every other input is
// also read back from a file in blocks of a few bytes, which must come to the
// same picture or the same refusal as the bytes in memory, and every input
// that decodes is also read a few rows at a time through the row reader of
// a file of its name, which must come to the same picture.
//
// Built as picture_large_fuzzer (TRAMELLE_LARGE_PICTURES), the limits are
// the real ones, so that the paths of large pictures are taken too (the
// size checks, the allocations, the bands of rows, libjpeg's memory), and a
// budget of decoding keeps each input fast.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "picture/file_bytes.h"
#include "picture/picture_file.h"
#include "picture/row_reader.h"

namespace {

// The bytes as a file in memory, to read through a descriptor.
class MemoryFile {
 public:
  MemoryFile(const std::uint8_t* data, std::size_t size) : fd_(memfd_create("picture", 0)) {
    std::size_t done = 0;
    while (fd_ >= 0 && done < size) {
      const ssize_t written = write(fd_, data + done, size - done);
      if (written <= 0) break;
      done += static_cast<std::size_t>(written);
    }
    complete_ = fd_ >= 0 && done == size;
  }
  ~MemoryFile() {
    if (fd_ >= 0) close(fd_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  bool complete() const { return complete_; }
  int fd() const { return fd_; }

 private:
  int fd_;
  bool complete_ = false;
};

// The picture of `file`, named for `format`, read a few rows at a time:
// nothing when its rows cannot all be read.
std::unique_ptr<tramelle::Surface> ReadInRows(std::span<const std::uint8_t> file,
                                              tramelle::PictureFormat format, int block_rows) {
  using namespace tramelle;
  static const char* const kSuffixes[] = {".png", ".jpg", ".bmp", ".ppm"};
  const std::string path =
      "/tmp/tramelle-fuzz-" + std::to_string(getpid()) + kSuffixes[static_cast<int>(format)];
  {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return nullptr;
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    if (std::fclose(out) != 0 || !written) return nullptr;
  }
  std::unique_ptr<Surface> picture;
  StatusOr<std::unique_ptr<RowReader>> reader = OpenRowReader(path);
  unlink(path.c_str());
  if (!reader.ok()) return nullptr;
  RowReader& rows = **reader;
  auto read = std::make_unique<Surface>(rows.width(), rows.height());
  for (int y = 0; y < rows.height(); y += block_rows) {
    const int count = std::min(block_rows, rows.height() - y);
    const auto width = static_cast<std::size_t>(rows.width());
    if (!rows.ReadRows(y, count,
                       read->Pixels().subspan(static_cast<std::size_t>(y) * width,
                                              static_cast<std::size_t>(count) * width))
             .ok())
      return nullptr;
  }
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tramelle;
  if (size == 0) return 0;
#ifdef TRAMELLE_LARGE_PICTURES
  constexpr PictureLimits kLimits{.max_work = 1 << 22};
#else
  // Small limits keep each run fast; the checks are the same at any limit.
  constexpr PictureLimits kLimits{512, 512 * 512};
#endif
  const auto format = static_cast<PictureFormat>(data[0] % 4);
  const std::span<const std::uint8_t> file(data + 1, size - 1);
  // A refusal leaves the picture given as it was.
  const Surface before(1, 1);
  Surface picture = before;
  const Status status = DecodePicture(file, format, picture, kLimits);
  FUZZ_CHECK(status.ok() || picture == before);
  FUZZ_CHECK(status.ok() || !status.english().empty());
  if (status.ok()) {
    FUZZ_CHECK(picture.width() >= 1 && picture.width() <= kLimits.max_edge);
    FUZZ_CHECK(picture.height() >= 1 && picture.height() <= kLimits.max_edge);
    FUZZ_CHECK(static_cast<std::int64_t>(picture.pixel_count()) <= kLimits.max_pixels);
    for (ColourWord pixel : picture.Pixels()) FUZZ_CHECK((pixel >> 24) == 0);
  }

  if (status.ok() && (data[0] & 8) != 0) {
    // The same decoders as the whole picture's, so the same pixels; a JPEG
    // may be refused in rows where it decodes whole (see below).
    const std::unique_ptr<Surface> in_rows = ReadInRows(file, format, 1 + data[0] / 16 % 7);
    FUZZ_CHECK(in_rows != nullptr || format == PictureFormat::kJpeg);
    FUZZ_CHECK(in_rows == nullptr || *in_rows == picture);
  }

  if ((data[0] & 4) == 0) return 0;
  const MemoryFile memory_file(file.data(), file.size());
  if (!memory_file.complete()) return 0;
  // A block size from 1 to 64 bytes, from the same first byte.
  ByteSource source(memory_file.fd(), static_cast<std::int64_t>(file.size()), 1 + data[0] / 4 % 64);
  Surface in_blocks = before;
  const Status in_blocks_status = DecodePicture(source, format, in_blocks, kLimits);
  // libjpeg-turbo decodes with a fast path while much input is at hand,
  // which takes a bad Huffman code for a zero; the careful path, taken near
  // the end of each block of input, refuses it. Tiny blocks may so refuse
  // a picture that the whole file gives.
  const bool bad_code_seen_in_blocks =
      format == PictureFormat::kJpeg && status.ok() &&
      in_blocks_status.english() == "the picture data is corrupt or truncated";
  if (bad_code_seen_in_blocks) return 0;
  FUZZ_CHECK(in_blocks_status.english() == status.english());
  FUZZ_CHECK(in_blocks == picture);
  return 0;
}
