// The page's program: one panel and one Program, driven by the page's
// controls, with pictures in and out as the browser's RGBA bytes.
//
// The page decodes picture files itself and hands over their RGBA bytes
// (straight alpha, laid over white here as the command-line tool does); it
// reads the canvas back as RGBA bytes with alpha 255. The palette, its mix
// and the strength are the session's, kept across pictures. Everything the page
// shows about a result (the explanation of a pixel, the score, the
// equivalent command line, the views' texts) comes from the app layer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/palette_program.h"
#include "app/panel_state.h"
#include "app/program.h"
#include "base/status.h"

namespace tramelle::web {

// The largest picture the page takes: its surfaces, the modified-random
// field and the RGBA copies stay within the module's 2 GiB of memory.
inline constexpr std::size_t kMaxPagePixels = std::size_t{1} << 25;

class PageSession {
 public:
  PageSession();

  // The number box `box_id` (4000..4003) holds `text`, as if typed.
  void SetBoxText(int box_id, std::string_view utf8);
  std::string BoxText(int box_id) const;
  // Picks preset `index` (0..4) in the preset list, which writes its
  // counts into the level boxes as the panel's list does.
  void SelectPreset(int index);
  void SetLinearLight(bool on) { program_->LinearLight = on; }
  void SetSerpentine(bool on) { program_->Serpentine = on; }
  void SetGreenEmphasis(bool on) { panel_.SetGreenEmphasisOn(on); }

  // The palette every method renders to, as --palette SPEC chooses it: a
  // built-in name, a list of colours, or "levels" for none. The page reads
  // no files, so a spec naming one is refused; LoadPaletteFile takes a
  // file's bytes. A refusal changes nothing.
  Status ChoosePalette(std::string_view spec);
  // The palette of a palette file (.gpl .hex .pal .act) named `name`.
  Status LoadPaletteFile(std::string name, std::span<const std::uint8_t> bytes);
  // The palette of a picture's distinct colours in reading order (at most
  // 256), the picture given as ReplacePicture takes it, recorded under
  // `name` as --palette reads a picture file.
  Status LoadPalettePicture(int width, int height, std::span<const std::uint8_t> rgba,
                            std::string name);
  // A palette of as many colours as `count` says (2..256) chosen for the
  // picture, as --palette-from does; chosen again for every picture that
  // replaces it.
  Status ChoosePaletteFromPicture(std::string_view count);
  // The mix of the threshold methods by name, as --mix takes it.
  Status SetMix(std::string_view name);
  // The strength 0..1 as --strength takes it, in decimal text.
  Status SetStrength(std::string_view text);
  // The written colours of the palette in its order; empty for the level
  // boxes.
  std::vector<ColourWord> PaletteColours() const;

  // Presses the command named `cli_name` in the command table.
  Status Press(std::string_view cli_name);

  // Makes the width x height picture of `rgba` (4 bytes a pixel) the
  // source, recorded under `name`; refused when the size is out of range or
  // the bytes do not match it, and then nothing changes.
  Status ReplacePicture(int width, int height, std::span<const std::uint8_t> rgba,
                        std::string name);
  // Makes the matrix of `text` (a matrix text file's contents) the custom
  // method's, recorded under `name`; a text that is no matrix is refused
  // with the line and column at fault, and the matrix stays as it was.
  Status LoadMatrix(std::string_view text, std::string name);
  // Clears the canvas to white, as a right click on the panel does.
  void ClearCanvas();
  // The built-in photograph as the source and a white canvas, the program
  // as at start-up but for the panel, which keeps its boxes.
  void UseBuiltInPicture();

  int width() const { return program_->CanvasSurface.width(); }
  int height() const { return program_->CanvasSurface.height(); }
  // The canvas (or, with `source`, the source picture) as RGBA bytes; the
  // span stays valid until the next call that changes the session.
  std::span<const std::uint8_t> Rgba(bool source);

  // The explanation line of pixel (x, y), empty outside the picture.
  std::string Explain(int x, int y) const;
  std::string ScoreLine() const;
  // The tramelle-cli line that makes the canvas again: the replay of what
  // was done, palette choices included, with the strength.
  std::string CommandLine() const;
  // The text the last view command showed, empty before one.
  std::string LastViewText() const;
  // The command-line name of the command that last wrote the canvas, "none"
  // for a canvas no command wrote.
  std::string_view CanvasMethod() const;

 private:
  // What chooses the palette, kept apart from the program so that a new
  // program (the built-in picture again) or a new picture gets it too.
  struct PaletteSetting {
    std::optional<Palette> palette{};  // none: the level boxes, or chosen per picture
    int from_picture = 0;              // the colour count chosen per picture, or 0
    std::string spec{};                // what --palette names; empty for the level boxes
  };
  // Gives the program the palette, mix and strength of the session.
  Status ApplyPalette();
  // Records the palette in the program's actions, as --palette or
  // --palette-from, so that the command line carries it.
  void RecordPalette();
  // Makes `setting` the session's palette, recorded when it differs.
  Status UsePalette(PaletteSetting setting);

  PanelState panel_;
  std::unique_ptr<Program> program_;
  std::vector<std::uint8_t> rgba_;
  PaletteSetting palette_;
  PaletteMix mix_ = kPaletteMixes[0];
  double strength_ = kFullStrength;
};

}  // namespace tramelle::web
