/*
 * Presses every method on a copy of the program and lays the results out as a grid with names and
 * scores. RenderEveryMethod returns a list headed by the source picture, and MakeContactSheet
 * sizes the cells from that first entry. Each cell's rectangle is recorded as it is drawn, and
 * CommandAt uses these to turn a point on the sheet back into a command id.
 */
#include "app/contact_sheet.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "app/band_runner.h"
#include "app/command_table.h"
#include "app/control_ids.h"
#include "surface/bitmap_font.h"

namespace tramelle {
namespace {

constexpr ColourWord kGround = 0x00D8D8D8u;
constexpr ColourWord kInk = 0x00202020u;
constexpr int kGap = 8;
constexpr int kLabelChars = 22;  // "psnr=NN.NN ssim=0.NNNN"

struct Rendering {
  int command_id;
  bool refused;
  std::string refusal;
  Score score;
  Surface middle;  // the middle of the canvas, at most kSheetCellEdge each way
};

Surface MiddleOf(const Surface& canvas) {
  const int w = std::min(canvas.width(), kSheetCellEdge);
  const int h = std::min(canvas.height(), kSheetCellEdge);
  // With 101 columns and a cut 40 wide, left is 61 / 2 = 30, so the odd column is lost on the
  // right. A canvas no larger than the cell edge gives 0 and is taken whole.
  const int left = (canvas.width() - w) / 2;
  const int top = (canvas.height() - h) / 2;
  Surface middle = Surface::Uninitialized(w, h);
  for (int y = 0; y < h; ++y) {
    const auto row =
        canvas.Row(top + y).subspan(static_cast<std::size_t>(left), static_cast<std::size_t>(w));
    std::copy(row.begin(), row.end(), middle.Row(y).begin());
  }
  return middle;
}

std::vector<Rendering> RenderEveryMethod(const Program& program, const SheetProgress& progress) {
  std::vector<Rendering> renderings;
  // The source comes first with the score of a perfect match. This entry also keeps the list from
  // being empty, which the front() calls here and in MakeContactSheet rely on.
  renderings.push_back({kShowSourceCommand,
                        false,
                        {},
                        {std::numeric_limits<double>::infinity(), 1.0},
                        MiddleOf(program.SourceSurface)});
  const auto methods = static_cast<int>(
      std::count_if(CommandTable().begin(), CommandTable().end(),
                    [](const CommandRow& row) { return row.kind == CommandKind::kMethod; }));
  int done = 0;
  for (const CommandRow& row : CommandTable()) {
    if (row.kind != CommandKind::kMethod) continue;
    // Reports the methods finished before this one, so the count runs from 0 to methods - 1.
    if (progress) progress(done++, methods, row.id);
    // A fresh copy for each method, so every press starts from the caller's state and not from
    // what the last one left.
    Program scratch(program);
    const Status status = Press(scratch, row);
    if (!status.ok()) {
      // A refused method keeps its cell, with a blank as large as the source's cut.
      Surface blank(renderings.front().middle.width(), renderings.front().middle.height());
      renderings.push_back({row.id, true, status.english(), {}, std::move(blank)});
      continue;
    }
    renderings.push_back({row.id,
                          false,
                          {},
                          ScoreCanvas(scratch.SourceSurface, scratch.CanvasSurface),
                          MiddleOf(scratch.CanvasSurface)});
  }
  return renderings;
}

std::string NameLine(int command_id) {
  const CommandRow* row = FindCommand(command_id);
  return std::to_string(command_id) + " " + std::string(row != nullptr ? row->cli_name : "");
}

}  // namespace

int ContactSheet::CommandAt(int x, int y) const {
  for (const SheetCell& cell : cells) {
    // The right and bottom edges are excluded: a cell at x = 8 and 100 wide covers 8 to 107. A
    // point in a gap matches no cell and gives 0.
    if (x >= cell.x && x < cell.x + cell.width && y >= cell.y && y < cell.y + cell.height) {
      return cell.command_id;
    }
  }
  return 0;
}

ContactSheet MakeContactSheet(const Program& program, const SheetProgress& progress) {
  const std::vector<Rendering> renderings = RenderEveryMethod(program, progress);
  const int picture_w = renderings.front().middle.width();
  const int picture_h = renderings.front().middle.height();
  // Letters are doubled only when a full score line still fits the picture's width at that size.
  const int scale = picture_w >= TextWidth(std::string(kLabelChars, ' '), 2) ? 2 : 1;
  const int cell_w = std::max(picture_w, TextWidth(std::string(kLabelChars, ' '), scale));
  // Two text lines, plus one scaled pixel above them and one below.
  const int label_h = 2 * kGlyphLineHeight * scale + 2 * scale;
  const int cell_h = picture_h + label_h;
  const int count = static_cast<int>(renderings.size());
  // Nearly square: 10 renderings give ceil(3.16) = 4 columns and (10 + 3) / 4 = 3 rows.
  const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
  const int rows = (count + columns - 1) / columns;

  ContactSheet sheet;
  // One gap leads and one follows each cell, so 4 columns of 100 need 8 + 4 * 108 = 440 pixels.
  sheet.picture = Surface(kGap + columns * (cell_w + kGap), kGap + rows * (cell_h + kGap));
  sheet.picture.Fill(kGround);
  // Labels are cut to this length so that a long name does not run into the next cell.
  const std::size_t max_chars = static_cast<std::size_t>(cell_w / (kGlyphAdvance * scale));
  for (int i = 0; i < count; ++i) {
    const Rendering& r = renderings[static_cast<std::size_t>(i)];
    SheetCell cell{.command_id = r.command_id,
                   .refused = r.refused,
                   .refusal = r.refusal,
                   .score = r.score,
                   .x = kGap + (i % columns) * (cell_w + kGap),
                   .y = kGap + (i / columns) * (cell_h + kGap),
                   .width = cell_w,
                   .height = cell_h};
    for (int y = 0; y < r.middle.height(); ++y) {
      const auto row = r.middle.Row(y);
      std::copy(row.begin(), row.end(), sheet.picture.Row(cell.y + y).begin() + cell.x);
    }
    const int text_y = cell.y + picture_h + scale;
    DrawText(sheet.picture, cell.x, text_y, NameLine(r.command_id).substr(0, max_chars), scale,
             kInk);
    DrawText(sheet.picture, cell.x, text_y + kGlyphLineHeight * scale,
             (r.refused ? std::string("refused") : ScoreText(r.score)).substr(0, max_chars), scale,
             kInk);
    sheet.cells.push_back(cell);
  }
  return sheet;
}

}  // namespace tramelle
