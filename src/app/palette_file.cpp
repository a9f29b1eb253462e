/*
 * Reads a palette from a path, either as a palette file or as the distinct colours of a picture.
 * The file name decides which. Palette files are read whole, under a size limit, before they are
 * parsed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app/palette_spec.h"
#include "base/messages.h"
#include "matrix/palette_choice.h"
#include "matrix/palette_files.h"
#include "picture/picture_file.h"

namespace tramelle {
namespace {

// A palette file of 256 colours with names is a few kilobytes; anything
// this large is not one.
constexpr off_t kMaxPaletteFileBytes = off_t{1} << 20;

Status RefuseFile(std::string_view path, const std::string& reason) {
  return Status::Error("palette file " + Quoted(path) + ": " + reason);
}

// The bytes of a regular file of at most kMaxPaletteFileBytes.
StatusOr<std::vector<std::uint8_t>> ReadPaletteBytes(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the regular file
  // test below then refuses it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return RefuseFile(path, SystemReason(errno));
  struct stat info {};
  std::vector<std::uint8_t> bytes;
  Status status = Status::Ok();
  // Asks about the open descriptor, not the path, so the file tested is the file read.
  if (fstat(fd, &info) != 0) {
    status = RefuseFile(path, SystemReason(errno));
  } else if (!S_ISREG(info.st_mode)) {
    status = RefuseFile(path, "not a regular file");
  } else if (info.st_size > kMaxPaletteFileBytes) {
    status = RefuseFile(path, "larger than 1 MiB, which no palette of 256 colours needs");
  } else {
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (status.ok() && done < bytes.size()) {
      const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) status = RefuseFile(path, SystemReason(errno));
      // The file ended sooner than its stated size; cutting bytes to what arrived also ends the
      // loop.
      if (got == 0) bytes.resize(done);
      if (got > 0) done += static_cast<std::size_t>(got);
    }
  }
  // Each branch above sets status instead of returning, so the descriptor is closed on every path,
  // and after errno has been read.
  close(fd);
  if (!status.ok()) return status;
  return bytes;
}

}  // namespace

StatusOr<Palette> ReadPaletteFile(const std::string& path) {
  if (IsPaletteFileName(path)) {
    StatusOr<std::vector<std::uint8_t>> bytes = ReadPaletteBytes(path);
    if (!bytes.ok()) return bytes.status();
    return ParsePaletteFile(path, *bytes);
  }
  Surface picture;
  if (Status status = LoadPictureFile(path, picture); !status.ok()) return status;
  return DistinctColourPalette(picture, "palette picture " + Quoted(path));
}

StatusOr<std::optional<Palette>> ResolvePaletteSpec(std::string_view spec) {
  // Passes ReadPaletteFile as the reader, so the resolver itself needs no file access.
  return ResolvePaletteSpec(spec, ReadPaletteFile);
}

}  // namespace tramelle
