// Saves whose colours are known before the rows: the level grid a canvas is
// drawn from, the PNG written in one pass over the rows where the grid or a
// palette gives its layout, and the same bytes as the save of the canvas
// held whole in every case; the rows of stored formats handed over from
// many threads at once.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/messages.h"
#include "matrix/level_grid.h"
#include "picture/picture_file.h"
#include "picture/row_writer.h"
#include "temp_dir.h"

namespace tramelle {
namespace {

using testing::TempDir;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t Be32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t k = 0; k < 4; ++k) value = value << 8 | static_cast<std::uint8_t>(bytes[at + k]);
  return value;
}

// The PNG's bit depth and colour type, and its palette's colours in order.
struct PngHead {
  int depth = 0;
  int type = 0;
  std::vector<ColourWord> palette;
};

PngHead HeadOf(const std::string& png) {
  PngHead head;
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const std::uint32_t length = Be32(png, at);
    const std::string type = png.substr(at + 4, 4);
    const std::size_t data = at + 8;
    if (type == "IHDR") {
      head.depth = static_cast<std::uint8_t>(png[data + 8]);
      head.type = static_cast<std::uint8_t>(png[data + 9]);
    } else if (type == "PLTE") {
      for (std::size_t k = 0; k + 2 < length; k += 3) {
        head.palette.push_back(PackColour(static_cast<std::uint8_t>(png[data + k]),
                                          static_cast<std::uint8_t>(png[data + k + 1]),
                                          static_cast<std::uint8_t>(png[data + k + 2])));
      }
    }
    at = data + length + 4;
  }
  return head;
}

TEST(LevelGrid, WrittenLevelsAreEveryDecisionAtEveryThreshold) {
  for (const Light light : {Light::kSrgb, Light::kLinear}) {
    for (int count = kMinLevelCount; count <= kMaxLevelCount; ++count) {
      const ChannelTable table(count, light);
      std::set<int> decided;
      for (int v = 0; v < 256; ++v) {
        for (int threshold = 0; threshold < 256; ++threshold)
          decided.insert(table.Decide(v, threshold));
      }
      const std::vector<int> written = WrittenLevels(count, light);
      EXPECT_EQ(written, std::vector<int>(decided.begin(), decided.end()))
          << count << (light == Light::kLinear ? " linear" : " sRGB");
    }
  }
}

TEST(LevelGrid, HoldsEveryMixOfLevelsRedOutermost) {
  const ChannelCounts counts{3, 2, 4};
  const std::vector<int> reds = WrittenLevels(3, Light::kSrgb);
  const std::vector<int> greens = WrittenLevels(2, Light::kSrgb);
  const std::vector<int> blues = WrittenLevels(4, Light::kSrgb);
  const std::vector<ColourWord> grid = LevelGridColours(counts, Light::kSrgb);
  ASSERT_EQ(grid.size(), reds.size() * greens.size() * blues.size());
  std::size_t k = 0;
  for (const int r : reds) {
    for (const int g : greens) {
      for (const int b : blues) EXPECT_EQ(grid[k++], PackColour(r, g, b));
    }
  }
  // 16 x 4 x 4 written levels fill a palette; six levels write seven values
  // (the top one past 255 wraps to 50), 7 x 7 x 7 of them do not fit.
  EXPECT_EQ(LevelGridColours({16, 4, 4}, Light::kSrgb).size(), 256u);
  EXPECT_TRUE(LevelGridColours({6, 6, 6}, Light::kSrgb).empty());
}

// A canvas of `height` rows whose row y draws its colours from
// `colours_of_row(y)`, in runs of a few pixels.
template <typename ColoursOfRow>
Surface CanvasOf(int width, int height, std::uint32_t seed, const ColoursOfRow& colours_of_row) {
  std::mt19937 rng(seed);
  Surface canvas(width, height);
  for (int y = 0; y < height; ++y) {
    const std::vector<ColourWord> colours = colours_of_row(y);
    for (int x = 0; x < width; ++x) {
      if (x % 3 == 0) rng();
      canvas.Row(y)[static_cast<std::size_t>(x)] = colours[rng() % colours.size()];
    }
  }
  return canvas;
}

TEST(PngOnePass, SavesInRowsWhatTheWholeSaveSavesInAsFewPassesAsTheColoursAllow) {
  const std::vector<ColourWord> grid = LevelGridColours({4, 4, 4}, Light::kSrgb);
  std::vector<ColourWord> greys;
  std::copy_if(grid.begin(), grid.end(), std::back_inserter(greys),
               [](ColourWord c) { return RedOf(c) == GreenOf(c) && GreenOf(c) == BlueOf(c); });
  ASSERT_EQ(greys.size(), 4u);
  const std::vector<ColourWord> forty(grid.begin() + 3, grid.begin() + 43);
  const std::vector<ColourWord> ten = {grid[50], grid[2], grid[33], grid[7],  grid[12],
                                       grid[63], grid[0], grid[21], grid[40], grid[9]};
  std::vector<ColourWord> ten_in_grid_order = ten;
  std::sort(ten_in_grid_order.begin(), ten_in_grid_order.end(), [&](ColourWord a, ColourWord b) {
    return std::find(grid.begin(), grid.end(), a) < std::find(grid.begin(), grid.end(), b);
  });
  std::vector<ColourWord> off_grid = forty;
  off_grid.push_back(PackColour(1, 2, 3));
  const std::vector<ColourWord> palette = {PackColour(9, 9, 9), PackColour(200, 10, 10),
                                           PackColour(10, 200, 10), PackColour(10, 10, 200),
                                           PackColour(250, 250, 250)};
  const std::vector<ColourWord> used_of_palette(palette.begin() + 1, palette.end());
  struct Case {
    const char* what;
    bool on_palette;  // else on the grid
    std::function<std::vector<ColourWord>(int)> colours_of_row;
    int passes;
    int depth;
    int type;                      // 0 grey, 3 palette
    std::vector<ColourWord> plte;  // expected, when in a fixed order
  };
  const Case cases[] = {
      {"forty grid colours: the whole grid", false, [&](int) { return forty; }, 1, 8, 3, grid},
      {"the grid's greys", false, [&](int) { return greys; }, 1, 2, 0, {}},
      {"ten grid colours: fewer bits, read again", false, [&](int) { return ten; }, 2, 4, 3,
       ten_in_grid_order},
      {"grey at first, then colour", false, [&](int y) { return y < 40 ? greys : forty; }, 2, 8, 3,
       grid},
      {"a colour off the grid: first appearance",
       false,
       [&](int) { return off_grid; },
       3,
       8,
       3,
       {}},
      {"palette, some entries unused", true, [&](int) { return used_of_palette; }, 1, 4, 3,
       palette},
      {"a colour off the palette", true, [&](int) { return forty; }, 3, 8, 3, {}},
  };
  TempDir dir;
  std::uint32_t seed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Surface canvas = CanvasOf(301, 120, ++seed, c.colours_of_row);
    SaveOptions whole_options;
    RowSaveOptions row_options;
    if (c.on_palette) {
      whole_options.palette = row_options.palette = palette;
    } else {
      whole_options.level_grid = row_options.level_grid = grid;
    }
    ASSERT_TRUE(SavePictureFile(canvas, dir / "whole.png", whole_options).ok());
    int passes = 0;
    const auto width = static_cast<std::size_t>(canvas.width());
    const Status saved = SaveRowsSafely(
        dir / "rows.png", canvas.width(), canvas.height(),
        [&](RowWriter& writer) {
          ++passes;
          for (int y = 0; y < canvas.height(); y += 16) {
            const int n = std::min(16, canvas.height() - y);
            const auto rows = canvas.Pixels().subspan(static_cast<std::size_t>(y) * width,
                                                      static_cast<std::size_t>(n) * width);
            if (Status status = writer.WriteRows(y, n, rows); !status.ok()) return status;
          }
          return Status::Ok();
        },
        row_options);
    ASSERT_TRUE(saved.ok()) << saved.english();
    EXPECT_EQ(passes, c.passes);
    const std::string png = ReadBytes(dir / "rows.png");
    EXPECT_TRUE(png == ReadBytes(dir / "whole.png"));
    const PngHead head = HeadOf(png);
    EXPECT_EQ(head.depth, c.depth);
    EXPECT_EQ(head.type, c.type);
    if (!c.plte.empty()) {
      EXPECT_EQ(head.palette, c.plte);
    }
    Surface read;
    ASSERT_TRUE(LoadPictureFile(dir / "rows.png", read).ok());
    EXPECT_TRUE(std::equal(read.Pixels().begin(), read.Pixels().end(), canvas.Pixels().begin(),
                           canvas.Pixels().end()));
  }
}

// Hands every row of `picture` to `writer` from `threads` threads, blocks of
// `block_rows` rows in the order of `starts` (the first rows of the blocks).
Status HandOver(RowWriter& writer, const Surface& picture, const std::vector<int>& starts,
                int block_rows, int threads) {
  const auto width = static_cast<std::size_t>(picture.width());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> feeding;
  for (int t = 0; t < threads; ++t) {
    feeding.emplace_back([&] {
      for (std::size_t k; !failed && (k = next++) < starts.size();) {
        const int y = starts[k];
        const int n = std::min(block_rows, picture.height() - y);
        const auto rows = picture.Pixels().subspan(static_cast<std::size_t>(y) * width,
                                                   static_cast<std::size_t>(n) * width);
        if (!writer.WriteRows(y, n, rows).ok()) failed = true;
      }
    });
  }
  for (std::thread& thread : feeding) thread.join();
  return failed ? Status::Error("a block was refused") : Status::Ok();
}

std::vector<int> BlockStarts(int height, int block_rows, bool shuffled) {
  std::vector<int> starts;
  for (int y = 0; y < height; y += block_rows) starts.push_back(y);
  if (shuffled) std::shuffle(starts.begin(), starts.end(), std::mt19937(11));
  return starts;
}

Surface StripedCanvas(int width, int height) {
  return CanvasOf(width, height, 5, [](int y) {
    return std::vector<ColourWord>{PackColour(y & 0xFF, 3, 7), PackColour(1, y * 5 & 0xFF, 200),
                                   PackColour(90, 80, y * 3 & 0xFF)};
  });
}

// Blocks of rows handed over from many threads, in order or shuffled, make
// the file that the save of the picture held whole makes: also a picture
// larger than what may wait to be written, whose blocks are written while
// others are still handed over, and ahead of the rows before them.
TEST(StoredRows, BlocksFromManyThreadsMakeTheFileOfTheWholeSave) {
  struct Case {
    int width;
    int height;
    int block_rows;
    bool shuffled;
  };
  const Case cases[] = {
      {257, 603, 5, true},
      {1201, 1500, 5, true},
      {1201, 1500, 3, false},
      {7, 4000, 1, false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const Surface picture = StripedCanvas(c.width, c.height);
    for (const char* name : {"out.ppm", "out.bmp"}) {
      SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + name);
      ASSERT_TRUE(SavePictureFile(picture, dir / (std::string("whole-") + name)).ok());
      const Status saved =
          SaveRowsSafely(dir / name, picture.width(), picture.height(), [&](RowWriter& writer) {
            EXPECT_TRUE(writer.AnyOrder());
            return HandOver(writer, picture, BlockStarts(c.height, c.block_rows, c.shuffled),
                            c.block_rows, 8);
          });
      ASSERT_TRUE(saved.ok()) << saved.english();
      EXPECT_TRUE(ReadBytes(dir / name) == ReadBytes(dir / (std::string("whole-") + name)));
    }
  }
}

// Saves `picture` from 8 threads past a file size limit and ends the
// process: 0 when the save failed as it must.
[[noreturn]] void SavePastAFileSizeLimit(const std::string& path, const Surface& picture) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit size_limit{1 << 18, 1 << 18};
  setrlimit(RLIMIT_FSIZE, &size_limit);
  const Status saved =
      SaveRowsSafely(path, picture.width(), picture.height(), [&](RowWriter& writer) {
        return HandOver(writer, picture, BlockStarts(picture.height(), 4, false), 4, 8);
      });
  // Refused while the rows were handed over, or, when every row was handed
  // before the write failed, at the end.
  const bool refused = saved.english() == "a block was refused" ||
                       saved.english() == "cannot write: " + SystemReason(EFBIG);
  std::exit(refused ? 0 : 1);
}

// A write that fails stops the threads that hand rows over, waiting ones
// too, with the system's reason, and leaves no file.
TEST(StoredRows, AFailedWriteStopsEveryThreadAndLeavesNoFile) {
  TempDir dir;
  const Surface picture = StripedCanvas(1201, 1500);
  EXPECT_EXIT(SavePastAFileSizeLimit(dir / "out.ppm", picture), ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(dir.Names().empty());
}

}  // namespace
}  // namespace tramelle
