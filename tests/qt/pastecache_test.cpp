// The paste cache: where it is, that it is private whatever the umask, and
// that it keeps only the newest pictures.
#include "app/qt/pastecache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "picture/picture_file.h"
#include "window_fixture.h"

namespace tramelle {
namespace {

namespace fs = std::filesystem;

// Exercises the paste cache on real folders and judges it by what is on disk afterwards:
// permission bits, file names and pixels read back. Some tests paste through KeepPastedPicture,
// inside a cache home set up for the test; others build a folder of dated dummy files and prune it
// directly. The cache home and the umask belong to the whole process, so scoped objects hold them
// for the length of a test or a loop turn. The listing helpers return names in sorted order, so
// results compare as plain lists.
mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  // lstat does not follow links, so the mode read is that of the entry itself.
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  // The mask drops the file type but keeps setuid, setgid and sticky, so a stray one of those
  // fails the comparison too.
  return info.st_mode & 07777;
}

// umask sets the mask for the whole process and returns the one before, which the destructor puts
// back even when an ASSERT leaves the test early. A copy would restore it twice, so copying is
// deleted.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// The seed is one channel of each pixel, so pictures of different seeds differ everywhere. The
// other channels stay within a byte: at most 11 * 16 = 176 and 23 * 8 = 184.
Surface Pattern(int seed) {
  Surface picture(17, 9);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 17; ++x) picture.SetPixel(x, y, PackColour(seed, 11 * x, 23 * y));
  return picture;
}

// Whatever the umask, and also when an earlier version left the folder and
// a picture open to everyone, the folder ends 0700 and its pictures 0600,
// under $XDG_CACHE_HOME.
TEST(PasteCache, PrivateUnderXdgCacheHomeWhateverTheUmask) {
  struct Case {
    mode_t umask;
    bool left_open;  // a folder 0755 with a picture 0644 there before
  };
  // Umask 0 takes no bits away, so private modes cannot come from the umask there.
  for (const Case c : {Case{0, false}, Case{022, false}, Case{077, false}, Case{0, true}}) {
    SCOPED_TRACE(::testing::Message()
                 << "umask 0" << std::oct << c.umask << ", left open " << c.left_open);
    const qt_test::ScopedCacheHome cache;
    const ScopedUmask mask(c.umask);
    EXPECT_EQ(PasteCacheFolder().toStdString(), cache.pasted().string());
    const fs::path old = cache.pasted() / "pasted-0000000000000000.png";
    // The modes are set explicitly because creation goes through the umask: with umask 0 the
    // folder would start as 0777 and the file as 0666.
    if (c.left_open) {
      fs::create_directories(cache.pasted());
      fs::permissions(cache.pasted(), static_cast<fs::perms>(0755));
      std::ofstream(old) << "old";
      fs::permissions(old, static_cast<fs::perms>(0644));
    }
    const StatusOr<QString> kept = KeepPastedPicture(Pattern(1));
    ASSERT_TRUE(kept.ok()) << kept.status().english();
    const fs::path file = QFile::encodeName(*kept).toStdString();
    EXPECT_EQ(file.parent_path(), cache.pasted());
    EXPECT_EQ(ModeOf(cache.pasted()), 0700u);
    EXPECT_EQ(ModeOf(file), 0600u);
    if (c.left_open) {
      // Pasting a new picture also tightens the one that was already there.
      EXPECT_EQ(ModeOf(old), 0600u);
    }
    Surface read;
    ASSERT_TRUE(LoadPictureFile(file.string(), read).ok());
    EXPECT_EQ(read, Pattern(1));
  }
}

TEST(PasteCache, AFolderInItsPlaceThatIsNoFolderIsNamed) {
  const qt_test::ScopedCacheHome cache;
  // The parent must exist before a plain file can be put where the folder belongs.
  fs::create_directories(cache.pasted().parent_path());
  std::ofstream(cache.pasted()) << "a file";
  const StatusOr<QString> kept = KeepPastedPicture(Pattern(2));
  ASSERT_FALSE(kept.ok());
  EXPECT_EQ(kept.status().english(),
            "cannot keep the pasted picture: \"" + cache.pasted().string() + "\" is not a folder");
}

// Files pasted-00.png .. pasted-24.png, each newer than the one before.
void MakePictures(const fs::path& folder, int count, int bytes) {
  fs::create_directories(folder);
  // One reading of the clock serves all files, so they lie exactly an hour apart: of 25, picture 0
  // is 25 hours old and picture 24 one hour.
  const auto now = fs::file_time_type::clock::now();
  for (int i = 0; i < count; ++i) {
    const fs::path path =
        folder / ("pasted-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".png");
    std::ofstream(path) << std::string(static_cast<std::size_t>(bytes), 'x');
    // The stream above closes at the end of its statement; a later write would replace the date
    // set here.
    fs::last_write_time(path, now - std::chrono::hours(count - i));
  }
}

// A directory iterator gives no particular order, hence the sort.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The numbers must be given in ascending order to match the sorted list from Names.
std::vector<std::string> Pictures(std::initializer_list<int> numbers) {
  std::vector<std::string> names;
  for (int i : numbers)
    names.push_back("pasted-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".png");
  return names;
}

TEST(PasteCache, PruningKeepsTheNewestWithinCountAndSize) {
  struct Case {
    const char* name;
    PasteCacheLimits limits;
    int bytes;  // each picture's
    int keep;   // the picture just pasted, old as it may be
    std::vector<std::string> left;
  };
  // In the size case three pictures make 300 bytes and a fourth would make 400, over 350. In the
  // last case one picture of 100 bytes already exceeds 50, yet it stays because it is the one to
  // keep.
  const Case cases[] = {
      {"count: the kept one and the 19 newest",
       {.files = 20, .bytes = 1 << 20},
       10,
       3,
       Pictures({3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24})},
      {"size: the kept one and the newest that fit",
       {.files = 20, .bytes = 350},
       100,
       24,
       Pictures({22, 23, 24})},
      {"the kept one whatever its size", {.files = 20, .bytes = 50}, 100, 10, Pictures({10})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDir dir;
    const fs::path folder = dir.path() / "pasted";
    MakePictures(folder, 25, c.bytes);
    const QString keep = QString::fromStdString((folder / Pictures({c.keep}).front()).string());
    PrunePasteCache(QString::fromStdString(folder.string()), keep, c.limits);
    EXPECT_EQ(Names(folder), c.left);
  }
}

// Only pictures of the cache go; whatever else is there, links included,
// stays as it is.
TEST(PasteCache, PruningLeavesOtherFilesAndLinksAlone) {
  const testing::TempDir dir;
  const fs::path folder = dir.path() / "pasted";
  MakePictures(folder, 3, 10);
  std::ofstream(folder / "notes.txt") << "mine";
  // This has the prefix but another extension, while the link below has a fitting name and is no
  // regular file.
  std::ofstream(folder / "pasted-photo.jpg") << "mine";
  std::ofstream(dir.path() / "elsewhere.png") << "mine";
  fs::create_symlink(dir.path() / "elsewhere.png", folder / "pasted-link.png");
  fs::permissions(folder / "notes.txt", static_cast<fs::perms>(0644));
  PrunePasteCache(QString::fromStdString(folder.string()),
                  QString::fromStdString((folder / "pasted-02.png").string()),
                  {.files = 1, .bytes = 1 << 20});
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"notes.txt", "pasted-02.png",
                                                     "pasted-link.png", "pasted-photo.jpg"}));
  EXPECT_EQ(ModeOf(folder / "notes.txt"), 0644u);
  EXPECT_TRUE(fs::exists(dir.path() / "elsewhere.png"));
}

// Pasting prunes: with the folder full, the new picture and the 19 newest
// before it stay.
TEST(PasteCache, KeepingPrunesTheFolder) {
  const qt_test::ScopedCacheHome cache;
  MakePictures(cache.pasted(), 25, 10);
  const StatusOr<QString> kept = KeepPastedPicture(Pattern(3));
  ASSERT_TRUE(kept.ok()) << kept.status().english();
  std::vector<std::string> left =
      Pictures({6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24});
  // The cache picks the new picture's name itself, so it is added from the returned path and the
  // list sorted again. With the 19 listed above that makes 20.
  left.push_back(fs::path(kept->toStdString()).filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(Names(cache.pasted()), left);
}

}  // namespace
}  // namespace tramelle
