/*
 * Turns the page's requests into changes to one Program and its panel, and reads results back as
 * bytes and text. The palette, mix and strength are held beside the program, so ApplyPalette can
 * hand them to a new program or use them on a new picture. Palette requests are first resolved to
 * a PaletteSetting, then UsePalette stores, applies and, if it differs, records it. CommandLine is
 * built from those records, so a change that should be replayed has to reach the program's
 * Actions.
 */
#include "web/page_session.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "app/action_record.h"
#include "app/command_table.h"
#include "app/commands.h"
#include "app/control_ids.h"
#include "app/dispatch.h"
#include "app/palette_spec.h"
#include "app/pixel_explanation.h"
#include "base/messages.h"
#include "base/utf.h"
#include "dither/score.h"
#include "matrix/matrix_text_file.h"
#include "matrix/palette_choice.h"
#include "matrix/palette_files.h"
#include "surface/rgba_pixels.h"

namespace tramelle::web {

namespace {

// The refusal of a palette file named where the page reads no files.
StatusOr<Palette> RefuseFileName(const std::string& path) {
  return Status::Error("the page reads no files; load " + Quoted(path) +
                       " with Load palette… instead");
}

// The width x height picture of `rgba` (4 bytes a pixel, straight alpha)
// laid over white; refused when the size is out of range or the bytes do
// not match it.
StatusOr<Surface> SurfaceOfRgba(int width, int height, std::span<const std::uint8_t> rgba) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  // Tested before the casts below, which would turn a negative extent into a huge one.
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
  // Leaving the pixels undefined is allowed because the byte count was just matched to the size,
  // so the copy writes all of them.
  Surface picture = Surface::Uninitialized(width, height);
  // On a little-endian machine the bytes 10 20 30 FF (hex) become the word 0xFF302010: red lands
  // in the low bits as a colour word wants, but alpha still fills bits 24-31 until RgbaOverWhite
  // has run.
  std::memcpy(picture.Pixels().data(), rgba.data(), rgba.size());
  RgbaOverWhite(picture.Pixels());
  return picture;
}

}  // namespace

// The panel is declared before the program in the class, so it is already built when passed here
// and is destroyed after it.
PageSession::PageSession() : program_(std::make_unique<Program>(panel_)) {}

// With a colour count set, the palette is chosen from the program's current source, so a new
// picture must be in place before this is called. When that choice fails, the strength and mix are
// already set but the program's palette is not replaced.
Status PageSession::ApplyPalette() {
  program_->Strength = strength_;
  tramelle::SetMix(*program_, mix_);
  if (palette_.from_picture == 0) {
    // An empty optional goes through as it is and stands for the level boxes.
    SetPalette(*program_, palette_.palette);
    return Status::Ok();
  }
  StatusOr<Palette> chosen =
      tramelle::ChoosePalette(program_->SourceSurface, palette_.from_picture);
  if (!chosen.ok()) return chosen.status();
  SetPalette(*program_, std::move(chosen).value());
  return Status::Ok();
}

void PageSession::RecordPalette() {
  if (palette_.from_picture > 0) {
    // Dereferences the program's chosen palette, so ApplyPalette must have succeeded first.
    program_->Actions.PaletteFrom(palette_.from_picture, ColourListOf(*program_->ChosenPalette));
  } else {
    program_->Actions.PaletteSpec(palette_.spec.empty() ? "levels" : palette_.spec);
  }
}

Status PageSession::UsePalette(PaletteSetting setting) {
  // Compared before the move below overwrites the old setting. The colours count as well as the
  // name, so a file loaded again under the same name with other contents is recorded anew.
  const bool same = setting.spec == palette_.spec &&
                    setting.from_picture == palette_.from_picture &&
                    setting.palette == palette_.palette;
  // ApplyPalette reads the member rather than an argument, so the setting is stored first.
  palette_ = std::move(setting);
  if (Status status = ApplyPalette(); !status.ok()) return status;
  if (!same) RecordPalette();
  return Status::Ok();
}

Status PageSession::ChoosePalette(std::string_view spec) {
  StatusOr<std::optional<Palette>> resolved = ResolvePaletteSpec(spec, RefuseFileName);
  if (!resolved.ok()) return resolved.status();
  // A successful result without a palette means the level boxes. They are stored with an empty
  // spec, which equals the initial setting, so choosing them in a fresh session records nothing.
  const bool levels = !resolved->has_value();
  return UsePalette(
      {.palette = std::move(resolved).value(), .spec = levels ? std::string() : std::string(spec)});
}

Status PageSession::LoadPaletteFile(std::string name, std::span<const std::uint8_t> bytes) {
  if (!IsPaletteFileName(name)) {
    return Status::Error("--palette: " + Quoted(name) +
                         " is no palette file (.gpl, .hex, .pal or .act)");
  }
  StatusOr<Palette> parsed = ParsePaletteFile(name, bytes);
  if (!parsed.ok()) return Status::Error("--palette: " + parsed.status().english());
  return UsePalette({.palette = std::move(parsed).value(), .spec = std::move(name)});
}

Status PageSession::LoadPalettePicture(int width, int height, std::span<const std::uint8_t> rgba,
                                       std::string name) {
  // Goes through the same conversion as a source picture, so the size limit is the same and
  // translucent pixels count by their colour over white.
  StatusOr<Surface> picture = SurfaceOfRgba(width, height, rgba);
  if (!picture.ok())
    return Status::Error("--palette: " + Quoted(name) + ": " + picture.status().english());
  StatusOr<Palette> colours = DistinctColourPalette(*picture, "palette picture " + Quoted(name));
  if (!colours.ok()) return Status::Error("--palette: " + colours.status().english());
  return UsePalette({.palette = std::move(colours).value(), .spec = std::move(name)});
}

Status PageSession::ChoosePaletteFromPicture(std::string_view text) {
  int count = 0;
  const bool digits =
      !text.empty() && text.size() <= 3 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits) count = std::stoi(std::string(text));
  if (count < kMinChosenColours || count > kMaxChosenColours) {
    return Status::Error("--palette-from needs a colour count from " +
                         std::to_string(kMinChosenColours) + " to " +
                         std::to_string(kMaxChosenColours) + ", not " + Quoted(text));
  }
  return UsePalette({.from_picture = count});
}

Status PageSession::SetMix(std::string_view name) {
  const std::optional<PaletteMix> mix = MixOfName(name);
  if (!mix) return Status::Error("--mix needs " + PaletteMixNames() + ", not " + Quoted(name));
  // Choosing the current mix again adds no second record.
  if (*mix == mix_) return Status::Ok();
  mix_ = *mix;
  // Qualified because the member of the same name hides the free function.
  tramelle::SetMix(*program_, mix_);
  program_->Actions.Mix(std::string(name));
  return Status::Ok();
}

Status PageSession::SetStrength(std::string_view text) {
  const std::string digits(text);
  char* end = nullptr;
  // strtod would skip a leading space, so such text is turned away before it; end then stays null
  // and fails the whole-text test, as it does for empty text.
  const double strength =
      digits.empty() || digits.front() == ' ' ? -1 : std::strtod(digits.c_str(), &end);
  const bool whole_text = end == digits.c_str() + digits.size();
  // Written as a negated range so that a NaN, which strtod reads from "nan", is refused too.
  // Trailing characters, as in "0.5x", stop end short of the text's end.
  if (!whole_text || !(strength >= 0 && strength <= kFullStrength)) {
    return Status::Error("--strength needs a number from 0 to 1, not " + Quoted(text));
  }
  strength_ = strength;
  program_->Strength = strength_;
  return Status::Ok();
}

std::vector<ColourWord> PageSession::PaletteColours() const { return WrittenColours(*program_); }

void PageSession::SetBoxText(int box_id, std::string_view utf8) {
  panel_.SetBoxText(box_id, FromUtf8(utf8));
}

std::string PageSession::BoxText(int box_id) const { return ToUtf8(panel_.BoxText(box_id)); }

void PageSession::SelectPreset(int index) {
  // The panel holds the new selection before the program is told of the change.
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
  // Swapping with an empty vector gives the memory back, where clear would keep its capacity, so
  // the old copy is gone before the new surface is allocated. A span from Rgba ends here, even if
  // the picture is then refused.
  std::vector<std::uint8_t>().swap(rgba_);
  StatusOr<Surface> picture = SurfaceOfRgba(width, height, rgba);
  if (!picture.ok()) return picture.status();
  // The source is replaced before ApplyPalette, which may choose its colours from it.
  program_->ReplacePicture(*std::move(picture));
  program_->Actions.Picture(std::move(name));
  if (Status status = ApplyPalette(); !status.ok()) return status;
  // Only a palette chosen from the picture has new colours to record; a fixed one is not recorded
  // again here.
  if (palette_.from_picture > 0) RecordPalette();
  return OnCommand(*program_, kShowSourceCommand, kButtonClicked);
}

Status PageSession::LoadMatrix(std::string_view text, std::string name) {
  TextMatrix matrix;
  // Parsed into a local matrix, so a refusal halfway through the text never reaches the program's
  // own.
  if (Status status = ParseMatrixText(text, matrix); !status.ok()) return status;
  program_->CustomMatrix = matrix;
  program_->Actions.MatrixFile(std::move(name));
  return Status::Ok();
}

void PageSession::ClearCanvas() { tramelle::ClearCanvas(*program_); }

void PageSession::UseBuiltInPicture() {
  std::vector<std::uint8_t>().swap(rgba_);
  // Frees the old program before the new one is built; assigning directly would keep both sets of
  // surfaces in memory at once. The panel is a separate member, so its boxes survive.
  program_.reset();
  program_ = std::make_unique<Program>(panel_);
  (void)ApplyPalette();  // the photograph always gives a palette of any count
  // The fresh record starts with what holds from before.
  if (palette_.from_picture > 0 || !palette_.spec.empty()) RecordPalette();
  if (mix_ != kPaletteMixes[0]) program_->Actions.Mix(std::string(PaletteMixName(mix_)));
}

std::span<const std::uint8_t> PageSession::Rgba(bool source) {
  const Surface& surface = source ? program_->SourceSurface : program_->CanvasSurface;
  // May move the buffer, and the next loop overwrites it, so a span from an earlier call must not
  // be used after this.
  rgba_.resize(surface.pixel_count() * 4);
  const std::span<const ColourWord> words = surface.Pixels();
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Colour words keep bits 24-31 zero, which would read as fully transparent. On a little-endian
    // machine 0x00302010 is stored as the bytes 10 20 30 FF, in RGBA order.
    const ColourWord opaque = words[i] | 0xFF000000u;
    std::memcpy(rgba_.data() + 4 * i, &opaque, 4);
  }
  return rgba_;
}

std::string PageSession::Explain(int x, int y) const {
  const std::optional<CanvasExplanation> explanation = ExplainCanvasPixel(*program_, x, y);
  return explanation ? explanation->line : std::string();
}

std::string PageSession::ScoreLine() const {
  return ScoreText(ScoreCanvas(program_->SourceSurface, program_->CanvasSurface));
}

std::string PageSession::CommandLine() const {
  std::string line = "tramelle-cli";
  // Each argument is quoted on its own, so a recorded name containing spaces remains one argument.
  for (const std::string& argument : ReplayArguments(program_->Actions))
    line += ' ' + ShellQuoted(argument);
  return line;
}

std::string PageSession::LastViewText() const {
  return panel_.dialog_texts().empty() ? std::string() : ToUtf8(panel_.dialog_texts().back());
}

std::string_view PageSession::CanvasMethod() const {
  // A lookup that finds no row is the case reported as "none".
  const CommandRow* row = FindCommand(program_->CanvasCommand);
  return row == nullptr ? std::string_view("none") : row->cli_name;
}

}  // namespace tramelle::web
