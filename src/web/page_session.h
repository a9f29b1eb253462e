// The page's program: one panel and one Program, driven by the page's
// controls, with pictures in and out as the browser's RGBA bytes.
//
// The page decodes picture files itself and hands over their RGBA bytes
// (straight alpha, laid over white here as the command-line tool does); it
// reads the canvas back as RGBA bytes with alpha 255. Everything the page
// shows about a result (the explanation of a pixel, the score, the
// equivalent command line, the views' texts) comes from the app layer.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
  std::string CommandLine() const;
  // The text the last view command showed, empty before one.
  std::string LastViewText() const;
  // The command-line name of the command that last wrote the canvas, "none"
  // for a canvas no command wrote.
  std::string_view CanvasMethod() const;

 private:
  PanelState panel_;
  std::unique_ptr<Program> program_;
  std::vector<std::uint8_t> rgba_;
};

}  // namespace tramelle::web
