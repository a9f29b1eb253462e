#include "web/page_session.h"

#include <cstring>
#include <utility>

#include "app/action_record.h"
#include "app/command_table.h"
#include "app/commands.h"
#include "app/control_ids.h"
#include "app/dispatch.h"
#include "app/pixel_explanation.h"
#include "base/utf.h"
#include "dither/score.h"
#include "matrix/matrix_text_file.h"
#include "surface/rgba_pixels.h"

namespace tramelle::web {

PageSession::PageSession() : program_(std::make_unique<Program>(panel_)) {}

void PageSession::SetBoxText(int box_id, std::string_view utf8) {
  panel_.SetBoxText(box_id, FromUtf8(utf8));
}

std::string PageSession::BoxText(int box_id) const { return ToUtf8(panel_.BoxText(box_id)); }

void PageSession::SelectPreset(int index) {
  panel_.SelectPreset(index);
  (void)OnCommand(*program_, kPresetList, kSelectionChange);
}

Status PageSession::Press(std::string_view cli_name) {
  const CommandRow* row = FindCommandByName(cli_name);
  if (row == nullptr) {
    return Status::Error("no command is called \"" + std::string(cli_name) + "\"");
  }
  return OnCommand(*program_, row->id, kButtonClicked);
}

Status PageSession::ReplacePicture(int width, int height, std::span<const std::uint8_t> rgba,
                                   std::string name) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (width <= 0 || height <= 0) {
    return Status::Error("a picture needs at least 1 pixel each way, not " + size);
  }
  if (static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > kMaxPagePixels) {
    return Status::Error("a picture of " + size + " pixels is too large for the page (at most " +
                         std::to_string(kMaxPagePixels) + " pixels)");
  }
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (rgba.size() != pixels * 4) {
    return Status::Error("the picture's bytes do not fill " + size + " pixels");
  }
  std::vector<std::uint8_t>().swap(rgba_);
  Surface picture = Surface::Uninitialized(width, height);
  std::memcpy(picture.Pixels().data(), rgba.data(), rgba.size());
  RgbaOverWhite(picture.Pixels());
  program_->ReplacePicture(std::move(picture));
  program_->Actions.Picture(std::move(name));
  return OnCommand(*program_, kShowSourceCommand, kButtonClicked);
}

Status PageSession::LoadMatrix(std::string_view text, std::string name) {
  TextMatrix matrix;
  if (Status status = ParseMatrixText(text, matrix); !status.ok()) return status;
  program_->CustomMatrix = matrix;
  program_->Actions.MatrixFile(std::move(name));
  return Status::Ok();
}

void PageSession::ClearCanvas() { tramelle::ClearCanvas(*program_); }

void PageSession::UseBuiltInPicture() {
  std::vector<std::uint8_t>().swap(rgba_);
  program_.reset();
  program_ = std::make_unique<Program>(panel_);
}

std::span<const std::uint8_t> PageSession::Rgba(bool source) {
  const Surface& surface = source ? program_->SourceSurface : program_->CanvasSurface;
  rgba_.resize(surface.pixel_count() * 4);
  const std::span<const ColourWord> words = surface.Pixels();
  for (std::size_t i = 0; i < words.size(); ++i) {
    const ColourWord opaque = words[i] | 0xFF000000u;
    std::memcpy(rgba_.data() + 4 * i, &opaque, 4);
  }
  return rgba_;
}

std::string PageSession::Explain(int x, int y) const {
  const std::optional<PixelExplanation> explanation = ExplainPixel(*program_, x, y);
  return explanation ? ExplanationLine(*explanation) : std::string();
}

std::string PageSession::ScoreLine() const {
  return ScoreText(ScoreCanvas(program_->SourceSurface, program_->CanvasSurface));
}

std::string PageSession::CommandLine() const { return ReplayCommandLine(program_->Actions); }

std::string PageSession::LastViewText() const {
  return panel_.dialog_texts().empty() ? std::string() : ToUtf8(panel_.dialog_texts().back());
}

std::string_view PageSession::CanvasMethod() const {
  const CommandRow* row = FindCommand(program_->CanvasCommand);
  return row == nullptr ? std::string_view("none") : row->cli_name;
}

}  // namespace tramelle::web
