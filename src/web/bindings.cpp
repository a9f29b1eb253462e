// The module's JavaScript interface: the command table, read where the page
// builds its controls, and one Session a page works on.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <string>

#include "app/command_table.h"
#include "app/palette_program.h"
#include "app/panel_labels.h"
#include "base/utf.h"
#include "matrix/palette.h"
#include "matrix/palette_files.h"
#include "matrix/palette_sources.h"
#include "matrix/presets.h"
#include "web/page_session.h"

namespace tramelle::web {
namespace {

using emscripten::val;

const char* KindName(CommandKind kind) {
  switch (kind) {
    case CommandKind::kMethod:
      return "method";
    case CommandKind::kPicture:
      return "picture";
    case CommandKind::kView:
      return "view";
  }
  return "method";
}

// Every row of the command table, in id order, as plain objects.
val Commands() {
  val list = val::array();
  for (const CommandRow& row : CommandTable()) {
    val item = val::object();
    item.set("id", row.id);
    item.set("name", std::string(row.cli_name));
    item.set("description", std::string(row.description));
    item.set("label", std::string(PanelLabel(row.id)));
    item.set("kind", std::string(KindName(row.kind)));
    item.set("decidesByThreshold", row.decides_by_threshold);
    list.call<void>("push", item);
  }
  return list;
}

// The preset list's items: their labels and level counts.
val Presets() {
  val list = val::array();
  for (const ColourPreset& preset : kColourPresets) {
    val item = val::object();
    item.set("label", ToUtf8(preset.label));
    item.set("red", preset.red);
    item.set("green", preset.green);
    item.set("blue", preset.blue);
    list.call<void>("push", item);
  }
  return list;
}

std::string HexOf(ColourWord colour) { return HexText(colour); }

// The built-in palettes: name, size, title and colours ("#rrggbb").
val Palettes() {
  val list = val::array();
  for (const BuiltInPaletteInfo& info : BuiltInPalettes()) {
    val item = val::object();
    item.set("name", std::string(info.name));
    item.set("size", info.size);
    item.set("title", std::string(info.title));
    val colours = val::array();
    for (const PaletteEntry& entry : BuiltInPalette(info.name)->entries())
      colours.call<void>("push", HexOf(entry.written));
    item.set("colours", colours);
    list.call<void>("push", item);
  }
  return list;
}

// The names of the mixes, the program's first.
val Mixes() {
  val list = val::array();
  for (const PaletteMix mix : kPaletteMixes)
    list.call<void>("push", std::string(PaletteMixName(mix)));
  return list;
}

// Whether a file of this name is read as a palette file rather than as a
// picture of colours.
bool IsPaletteFileNameOf(const std::string& name) { return IsPaletteFileName(name); }

// A PageSession with the errors as texts, empty for success, and the
// pictures as typed arrays.
class Session {
 public:
  void setBox(int box_id, const std::string& text) { session_.SetBoxText(box_id, text); }
  std::string box(int box_id) const { return session_.BoxText(box_id); }
  // `index` must be 0..4; anything else is ignored.
  void selectPreset(int index) {
    if (index >= 0 && index < static_cast<int>(kColourPresets.size())) session_.SelectPreset(index);
  }
  void setLinearLight(bool on) { session_.SetLinearLight(on); }
  void setSerpentine(bool on) { session_.SetSerpentine(on); }
  void setGreenEmphasis(bool on) { session_.SetGreenEmphasis(on); }
  std::string press(const std::string& name) { return session_.Press(name).english(); }
  // `rgba` is a Uint8Array or Uint8ClampedArray of width * height * 4 bytes.
  std::string setPicture(int width, int height, const val& rgba, const std::string& name) {
    std::vector<std::uint8_t> bytes(rgba["length"].as<std::size_t>());
    val(emscripten::typed_memory_view(bytes.size(), bytes.data())).call<void>("set", rgba);
    return session_.ReplacePicture(width, height, bytes, name).english();
  }
  std::string choosePalette(const std::string& spec) {
    return session_.ChoosePalette(spec).english();
  }
  // `bytes` is a Uint8Array of the file's contents.
  std::string loadPaletteFile(const std::string& name, const val& bytes) {
    std::vector<std::uint8_t> copy(bytes["length"].as<std::size_t>());
    val(emscripten::typed_memory_view(copy.size(), copy.data())).call<void>("set", bytes);
    return session_.LoadPaletteFile(name, copy).english();
  }
  std::string loadPalettePicture(int width, int height, const val& rgba, const std::string& name) {
    std::vector<std::uint8_t> bytes(rgba["length"].as<std::size_t>());
    val(emscripten::typed_memory_view(bytes.size(), bytes.data())).call<void>("set", rgba);
    return session_.LoadPalettePicture(width, height, bytes, name).english();
  }
  std::string choosePaletteFromPicture(const std::string& count) {
    return session_.ChoosePaletteFromPicture(count).english();
  }
  std::string setMix(const std::string& name) { return session_.SetMix(name).english(); }
  std::string setStrength(const std::string& text) { return session_.SetStrength(text).english(); }
  // The palette's colours as "#rrggbb" in its order; empty for the level boxes.
  val paletteColours() const {
    val list = val::array();
    for (const ColourWord colour : session_.PaletteColours())
      list.call<void>("push", HexOf(colour));
    return list;
  }
  std::string loadMatrix(const std::string& text, const std::string& name) {
    return session_.LoadMatrix(text, name).english();
  }
  void useBuiltInPicture() { session_.UseBuiltInPicture(); }
  void clearCanvas() { session_.ClearCanvas(); }
  int width() const { return session_.width(); }
  int height() const { return session_.height(); }
  // A view of the module's memory, valid until the next call on the session.
  val rgba(bool source) {
    const std::span<const std::uint8_t> bytes = session_.Rgba(source);
    return val(emscripten::typed_memory_view(bytes.size(), bytes.data()));
  }
  std::string explain(int x, int y) const { return session_.Explain(x, y); }
  std::string score() const { return session_.ScoreLine(); }
  std::string commandLine() const { return session_.CommandLine(); }
  std::string viewText() const { return session_.LastViewText(); }
  std::string canvasMethod() const { return std::string(session_.CanvasMethod()); }

 private:
  PageSession session_;
};

}  // namespace

EMSCRIPTEN_BINDINGS(tramelle) {
  emscripten::function("commands", &Commands);
  emscripten::function("presets", &Presets);
  emscripten::function("palettes", &Palettes);
  emscripten::function("mixes", &Mixes);
  emscripten::function("isPaletteFileName", &IsPaletteFileNameOf);
  emscripten::constant("maxPixels", static_cast<double>(kMaxPagePixels));
  emscripten::class_<Session>("Session")
      .constructor<>()
      .function("setBox", &Session::setBox)
      .function("box", &Session::box)
      .function("selectPreset", &Session::selectPreset)
      .function("setLinearLight", &Session::setLinearLight)
      .function("setSerpentine", &Session::setSerpentine)
      .function("setGreenEmphasis", &Session::setGreenEmphasis)
      .function("press", &Session::press)
      .function("setPicture", &Session::setPicture)
      .function("choosePalette", &Session::choosePalette)
      .function("loadPaletteFile", &Session::loadPaletteFile)
      .function("loadPalettePicture", &Session::loadPalettePicture)
      .function("choosePaletteFromPicture", &Session::choosePaletteFromPicture)
      .function("setMix", &Session::setMix)
      .function("setStrength", &Session::setStrength)
      .function("paletteColours", &Session::paletteColours)
      .function("loadMatrix", &Session::loadMatrix)
      .function("useBuiltInPicture", &Session::useBuiltInPicture)
      .function("clearCanvas", &Session::clearCanvas)
      .function("width", &Session::width)
      .function("height", &Session::height)
      .function("rgba", &Session::rgba)
      .function("explain", &Session::explain)
      .function("score", &Session::score)
      .function("commandLine", &Session::commandLine)
      .function("viewText", &Session::viewText)
      .function("canvasMethod", &Session::canvasMethod);
}

}  // namespace tramelle::web
