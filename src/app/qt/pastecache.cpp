/*
 * Saves a pasted picture as a PNG under a name taken from its pixels, in a folder only the user
 * can open, and then trims that folder. KeepPastedPicture wraps Keep and puts one prefix on
 * whatever refusal it gets. Keep works in a fixed order: the folder is made private before the
 * file is written, the file's own mode is set next, and pruning comes last, with the new path
 * passed as the one to spare.
 */
#include "app/qt/pastecache.h"

#include <sys/stat.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/messages.h"
#include "picture/picture_file.h"

namespace tramelle {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The folder exists, is a folder, and is the user's alone, also when an
// earlier version made it open to everyone.
Status MakePrivateFolder(const QString& folder) {
  // mkdir makes one level only, so the parents come first; if that fails, the mkdir below fails
  // too and reports the reason.
  QDir().mkpath(QFileInfo(folder).path());
  const std::string path = Native(folder);
  if (mkdir(path.c_str(), kFolderMode) != 0 && errno != EEXIST)
    return Status::Error("cannot make folder " + Quoted(path) + ": " + SystemReason(errno));
  struct stat info {};
  if (stat(path.c_str(), &info) != 0)
    return Status::Error("cannot make folder " + Quoted(path) + ": " + SystemReason(errno));
  if (!S_ISDIR(info.st_mode)) return Status::Error(Quoted(path) + " is not a folder");
  // The mask takes in the set-id and sticky bits, so a folder at 02700 is reset as well as one at
  // 0755.
  if ((info.st_mode & 07777) != kFolderMode && chmod(path.c_str(), kFolderMode) != 0)
    return Status::Error("cannot make " + Quoted(path) + " private: " + SystemReason(errno));
  return Status::Ok();
}

StatusOr<QString> Keep(const Surface& picture, const PasteCacheLimits& limits) {
  const QString folder = PasteCacheFolder();
  if (Status status = MakePrivateFolder(folder); !status.ok()) return status;
  // Reads pixel_count() words from the start of row 0, so the rows must lie end to end in memory.
  const QByteArray pixels(reinterpret_cast<const char*>(picture.Row(0).data()),
                          static_cast<qsizetype>(picture.pixel_count() * sizeof(ColourWord)));
  const QString digest = QString::fromLatin1(
      QCryptographicHash::hash(pixels, QCryptographicHash::Sha256).toHex().left(16));
  const QString path = folder + QStringLiteral("/pasted-") + digest + QStringLiteral(".png");
  const std::string file = Native(path);
  if (Status status = SavePictureFile(picture, file); !status.ok()) return status;
  // A new file is made as the umask allows; the folder keeps it private
  // meanwhile.
  if (chmod(file.c_str(), kFileMode) != 0)
    return Status::Error("cannot make " + Quoted(file) + " private: " + SystemReason(errno));
  PrunePasteCache(folder, path, limits);
  return path;
}

}  // namespace

QString PasteCacheFolder() {
  // $XDG_CACHE_HOME when it is an absolute path, else ~/.cache.
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
         QStringLiteral("/tramelle/pasted");
}

StatusOr<QString> KeepPastedPicture(const Surface& picture, const PasteCacheLimits& limits) {
  StatusOr<QString> kept = Keep(picture, limits);
  if (kept.ok()) return kept;
  return Status::Error("cannot keep the pasted picture: " + kept.status().english());
}

void PrunePasteCache(const QString& folder, const QString& keep, const PasteCacheLimits& limits) {
  struct Entry {
    fs::path path;
    fs::file_time_type time;
    std::int64_t bytes;
  };
  std::vector<Entry> entries;
  std::error_code error;
  // Paths compare by their text, so the kept path must be spelled as the folder plus the file
  // name, as Keep does.
  const fs::path kept = fs::path(Native(keep));
  for (const fs::directory_entry& entry : fs::directory_iterator(Native(folder), error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("pasted-") || !name.ends_with(".png")) continue;
    // is_regular_file follows links, so links are ruled out separately; otherwise the chmod below
    // would reach a link's target.
    if (!entry.is_regular_file(error) || entry.is_symlink(error)) continue;
    const fs::file_time_type time = entry.last_write_time(error);
    if (error) continue;
    const auto bytes = static_cast<std::int64_t>(entry.file_size(error));
    if (error) continue;
    entries.push_back({entry.path(), time, bytes});
  }
  // Newest first; the kept picture ahead of all, since it counts whatever
  // its time.
  std::sort(entries.begin(), entries.end(), [&kept](const Entry& a, const Entry& b) {
    if ((a.path == kept) != (b.path == kept)) return a.path == kept;
    if (a.time != b.time) return a.time > b.time;
    return a.path < b.path;
  });
  int files = 0;
  std::int64_t bytes = 0;
  for (const Entry& entry : entries) {
    // The kept picture comes first and uses up its share: with the default limits, a kept file of
    // 600 MiB leaves no room, and no other entry qualifies. An entry too big for the remaining
    // bytes is removed without being counted, so a smaller, older one may still stay.
    const bool stays =
        entry.path == kept || (files < limits.files && bytes + entry.bytes <= limits.bytes);
    if (!stays) {
      fs::remove(entry.path, error);
      continue;
    }
    ++files;
    bytes += entry.bytes;
    (void)chmod(entry.path.c_str(), kFileMode);
  }
}

}  // namespace tramelle
