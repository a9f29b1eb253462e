// What the user did since start, in order, and the one tramelle-cli line that
// does it again from a fresh start, so that the line with --save added writes
// the canvas the user sees, pixel for pixel.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/controls.h"
#include "dither/strength.h"
#include "surface/resize.h"
#include "surface/tone.h"

namespace tramelle {

class ActionRecord {
 public:
  // What a press reads: the four boxes (4000..4003), the radio buttons,
  // whether the methods decide in linear light, whether error diffusion
  // runs serpentine and the methods' strength.
  struct Settings {
    std::array<std::u16string, 4> boxes;
    bool green_emphasis = true;
    bool linear_light = false;
    bool serpentine = false;
    double strength = kFullStrength;
    friend bool operator==(const Settings&, const Settings&) = default;
  };
  static Settings SettingsOf(const Controls& controls, bool linear_light, bool serpentine = false,
                             double strength = kFullStrength);

  enum class Kind {
    kPicture,
    kMatrixFile,
    kPreset,
    kListEvent,
    kPress,
    kRightClick,
    // The size and tone of the source and the canvas.
    kResize,  // the source resized (app/source_shaping.h)
    kScale,   // the canvas enlarged by the whole factor `id`
    kTone,    // the tone every picture takes as it is read
    // The palette and the mix the methods render with.
    kPalette,
    kPaletteFrom,
    kMix,
  };
  struct Action {
    Kind kind;
    int id = 0;              // kPreset: the preset 0..4; kPress: the command; kScale: the factor;
                             // kPaletteFrom: N
    std::string path{};      // kPicture, kMatrixFile; kPalette: the text; kMix: the mix's name
    Settings settings{};     // kPress
    ResizeRequest resize{};  // kResize
    Tone tone{};             // kTone
    std::string colours{};   // kPaletteFrom: the palette chosen, as a colour list
  };

  void Picture(std::string path) {
    actions_.push_back({.kind = Kind::kPicture, .path = std::move(path)});
  }
  // A matrix file loaded for the custom matrix command.
  void MatrixFile(std::string path) {
    actions_.push_back({.kind = Kind::kMatrixFile, .path = std::move(path)});
  }
  void Preset(int index) { actions_.push_back({.kind = Kind::kPreset, .id = index}); }
  void ListEvent() { actions_.push_back({.kind = Kind::kListEvent}); }
  void Press(int id, Settings settings) {
    actions_.push_back({.kind = Kind::kPress, .id = id, .settings = std::move(settings)});
  }
  void RightClick() { actions_.push_back({.kind = Kind::kRightClick}); }

  // The size and tone of the source and the canvas.
  void Resize(const ResizeRequest& request) {
    actions_.push_back({.kind = Kind::kResize, .resize = request});
  }
  void Scale(int factor) { actions_.push_back({.kind = Kind::kScale, .id = factor}); }
  void ToneChange(const Tone& tone) { actions_.push_back({.kind = Kind::kTone, .tone = tone}); }

  // ---- the palette ----
  // The palette as --palette names it: "levels", a built-in name, a file
  // (by a name that holds a '/') or a colour list.
  void PaletteSpec(std::string spec) {
    actions_.push_back({.kind = Kind::kPalette, .path = std::move(spec)});
  }
  // A palette of `count` colours chosen for the source of the time, which
  // `colours` holds as a colour list (app/palette_spec.h) for a line whose
  // source by then is another picture.
  void PaletteFrom(int count, std::string colours) {
    actions_.push_back({.kind = Kind::kPaletteFrom, .id = count, .colours = std::move(colours)});
  }
  // The mix as --mix names it.
  void Mix(std::string name) { actions_.push_back({.kind = Kind::kMix, .path = std::move(name)}); }

  const std::vector<Action>& actions() const { return actions_; }

 private:
  std::vector<Action> actions_;
};

// The arguments of tramelle-cli that make the record again, each as it is
// passed (not quoted). Box texts appear only where a press reads them and
// they differ from what the tool's panel holds by then; the views and
// repeated list notifications, which cannot change the canvas, are left out.
// A command line has one tone, one strength, one --fit and one --background
// for the whole run, the last given: where the record changed them between
// pictures or presses, only the canvas made last is made again exactly.
std::vector<std::string> ReplayArguments(const ActionRecord& record);

// `word` as one POSIX shell word: unchanged when it holds only characters
// no shell treats specially, otherwise in single quotes.
std::string ShellQuoted(std::string_view word);

// The fewest arguments that make the canvas of the record again from a fresh
// start: the picture the canvas was made from, the tone in force and the
// picture's resize, the matrix file the custom method read, the palette and
// mix a method rendered with, the settings and press of the command that
// made the canvas (a white canvas needs no press), and the enlargements of
// that canvas, in this order. Nothing earlier can matter: every method
// writes the whole canvas from the source, the settings its press reads and
// what it writes itself into the matrix store, and the methods that draw
// random numbers seed their source first. A palette chosen from a source
// other than the canvas's is written out as its colours.
std::vector<std::string> ShortestReplayArguments(const ActionRecord& record);

// A name for the saved canvas that nothing in `folder` holds yet:
// dithered.png, else dithered-2.png, dithered-3.png, ...
std::string FreeSaveName(const std::filesystem::path& folder);

// "tramelle-cli" and the quoted replay arguments, separated by blanks.
std::string ReplayCommandLine(const ActionRecord& record);

// Copy as command: "tramelle-cli", the quoted shortest replay arguments and
// "--save NAME" with NAME free in `folder` (where the line is to be run),
// separated by blanks; pasted into a shell there, it saves the canvas.
std::string CopyAsCommand(const ActionRecord& record, const std::filesystem::path& folder);
// The same for the current folder.
std::string CopyAsCommand(const ActionRecord& record);

}  // namespace tramelle
