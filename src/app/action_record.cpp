#include "app/action_record.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <limits>
#include <locale>
#include <span>
#include <sstream>

#include "app/command_table.h"
#include "app/control_ids.h"
#include "app/level_boxes.h"
#include "app/panel_state.h"
#include "base/utf.h"
#include "dither/palette_mixing.h"

namespace tramelle {
namespace {

constexpr std::array<int, 4> kBoxes = {kRedLevelBox, kGreenLevelBox, kBlueLevelBox, kMatrixSizeBox};
constexpr std::array<std::string_view, 4> kBoxOptions = {"--red", "--green", "--blue", "--size"};

// A number as the command line reads it back to the same double: the
// fewest significant digits that do, written in the C locale whatever the
// program's.
std::string NumberText(double x) {
  std::string text;
  for (int digits = 1; digits <= std::numeric_limits<double>::max_digits10; ++digits) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::setprecision(digits) << x;
    text = out.str();
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double back = 0;
    if (in >> back && back == x) break;
  }
  return text;
}

// ---- the size and tone of the source and the canvas ----

// What a command line holds of the size and tone so far.
struct SizeAndTone {
  Tone tone{};
  Fit fit = Fit::kContain;
  ColourWord background = kWhite;
};

std::string_view FitName(Fit fit) {
  switch (fit) {
    case Fit::kContain:
      return "contain";
    case Fit::kCover:
      return "cover";
    case Fit::kStretch:
      return "stretch";
  }
  return "contain";
}

std::string ColourText(ColourWord colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<unsigned>(RedOf(colour)),
                static_cast<unsigned>(GreenOf(colour)), static_cast<unsigned>(BlueOf(colour)));
  return text;
}

// Brings the line's tone to `wanted`, writing only the settings that differ.
void AddToneSteps(const Tone& wanted, SizeAndTone& held, std::vector<std::string>& args) {
  const struct {
    std::string_view option;
    double Tone::*setting;
  } kSettings[] = {{"--brightness", &Tone::brightness},
                   {"--contrast", &Tone::contrast},
                   {"--gamma", &Tone::gamma},
                   {"--saturation", &Tone::saturation}};
  for (const auto& [option, setting] : kSettings) {
    if (held.tone.*setting == wanted.*setting) continue;
    args.emplace_back(option);
    args.push_back(NumberText(wanted.*setting));
  }
  held.tone = wanted;
}

// --fit and --background where they differ from what the line holds and
// matter to the request, then --resize.
void AddResizeSteps(const ResizeRequest& request, SizeAndTone& held,
                    std::vector<std::string>& args) {
  if (request.fit != held.fit) {
    args.emplace_back("--fit");
    args.emplace_back(FitName(request.fit));
    held.fit = request.fit;
  }
  if (request.fit == Fit::kContain && request.background != held.background) {
    args.emplace_back("--background");
    args.push_back(ColourText(request.background));
    held.background = request.background;
  }
  args.emplace_back("--resize");
  args.push_back((request.width > 0 ? std::to_string(request.width) : std::string()) + "x" +
                 (request.height > 0 ? std::to_string(request.height) : std::string()));
}

// ---- the panel's settings ----

// Brings the tool's panel to `wanted`, writing only what differs.
void AddSettingSteps(const ActionRecord::Settings& wanted, PanelState& panel, bool& linear_light,
                     bool& serpentine, double& strength, std::vector<std::string>& args) {
  for (std::size_t i = 0; i < kBoxes.size(); ++i) {
    if (panel.BoxText(kBoxes[i]) == wanted.boxes[i]) continue;
    args.emplace_back(kBoxOptions[i]);
    args.push_back(ToUtf8(wanted.boxes[i]));
    panel.SetBoxText(kBoxes[i], wanted.boxes[i]);
  }
  if (panel.IsGreenEmphasisOn() != wanted.green_emphasis) {
    args.emplace_back("--weights");
    args.emplace_back(wanted.green_emphasis ? "green" : "equal");
    panel.SetGreenEmphasisOn(wanted.green_emphasis);
  }
  if (linear_light != wanted.linear_light) {
    args.emplace_back("--light");
    args.emplace_back(wanted.linear_light ? "linear" : "srgb");
    linear_light = wanted.linear_light;
  }
  if (serpentine != wanted.serpentine) {
    args.emplace_back("--serpentine");
    args.emplace_back(wanted.serpentine ? "on" : "off");
    serpentine = wanted.serpentine;
  }
  if (strength != wanted.strength) {
    args.emplace_back("--strength");
    args.push_back(NumberText(wanted.strength));
    strength = wanted.strength;
  }
}

// ---- the palette ----

// Whether the action makes a new source, which a palette chosen from the
// source before it was not chosen from.
bool ChangesSource(ActionRecord::Kind kind) {
  return kind == ActionRecord::Kind::kPicture || kind == ActionRecord::Kind::kResize ||
         kind == ActionRecord::Kind::kTone;
}

// The palette and mix a method rendered with: `palette` the last palette
// action before its press, `same_source` whether the source was the same
// then, `mix` the last mix action before the press.
void AddPaletteSteps(const ActionRecord::Action* palette, bool same_source,
                     const ActionRecord::Action* mix, bool decides_by_threshold,
                     std::vector<std::string>& args) {
  if (palette == nullptr) return;
  if (palette->kind == ActionRecord::Kind::kPalette) {
    if (palette->path == "levels") return;
    args.emplace_back("--palette");
    args.push_back(palette->path);
  } else if (same_source) {
    args.emplace_back("--palette-from");
    args.push_back(std::to_string(palette->id));
  } else {
    args.emplace_back("--palette");
    args.push_back(palette->colours);
  }
  // Error diffusion picks the nearest entry, whatever the mix.
  if (mix == nullptr || !decides_by_threshold) return;
  if (mix->path == PaletteMixName(PaletteMix::kKnoll)) return;  // the tool's own at start
  args.emplace_back("--mix");
  args.push_back(mix->path);
}

}  // namespace

ActionRecord::Settings ActionRecord::SettingsOf(const Controls& controls, bool linear_light,
                                                bool serpentine, double strength) {
  Settings settings;
  for (std::size_t i = 0; i < kBoxes.size(); ++i) settings.boxes[i] = controls.BoxText(kBoxes[i]);
  settings.green_emphasis = controls.IsGreenEmphasisOn();
  settings.linear_light = linear_light;
  settings.serpentine = serpentine;
  settings.strength = strength;
  return settings;
}

std::vector<std::string> ReplayArguments(const ActionRecord& record) {
  std::vector<std::string> args;
  PanelState panel;  // the tool's panel as the replay leaves it so far
  bool linear_light = false;
  bool serpentine = false;
  double strength = kFullStrength;
  SizeAndTone held;
  const std::string* picture = nullptr;  // the last picture read
  bool resized = false;                  // whether it has been resized since
  bool after_list_event = false;
  for (const ActionRecord::Action& action : record.actions()) {
    const bool list_event = action.kind == ActionRecord::Kind::kListEvent;
    switch (action.kind) {
      case ActionRecord::Kind::kPicture:
        args.emplace_back("--picture");
        args.push_back(action.path);
        picture = &action.path;
        resized = false;
        break;
      case ActionRecord::Kind::kMatrixFile:
        args.emplace_back("--matrix");
        args.push_back(action.path);
        break;
      case ActionRecord::Kind::kPreset:
        args.emplace_back("--preset");
        args.push_back(std::to_string(action.id));
        panel.SelectPreset(action.id);
        ApplyColourPreset(panel);
        break;
      case ActionRecord::Kind::kListEvent:
        // A second notification rebuilds the ranks the first one built.
        if (!after_list_event) args.emplace_back("--list-event");
        break;
      case ActionRecord::Kind::kPress: {
        if (IsViewCommand(action.id)) continue;  // keeps after_list_event: the view changed nothing
        const CommandRow* row = FindCommand(action.id);
        if (row == nullptr) continue;
        AddSettingSteps(action.settings, panel, linear_light, serpentine, strength, args);
        args.emplace_back("--press");
        args.emplace_back(row->cli_name);
        break;
      }
      case ActionRecord::Kind::kRightClick:
        args.emplace_back("--right-click");
        break;
      // A resize starts from the picture as read: a second one reads it again.
      case ActionRecord::Kind::kResize:
        if (resized && picture != nullptr) {
          args.emplace_back("--picture");
          args.push_back(*picture);
        }
        AddResizeSteps(action.resize, held, args);
        resized = true;
        break;
      case ActionRecord::Kind::kScale:
        args.emplace_back("--scale");
        args.push_back(std::to_string(action.id));
        break;
      case ActionRecord::Kind::kTone:
        AddToneSteps(action.tone, held, args);
        break;
      case ActionRecord::Kind::kPalette:
        args.emplace_back("--palette");
        args.push_back(action.path);
        break;
      case ActionRecord::Kind::kPaletteFrom:
        args.emplace_back("--palette-from");
        args.push_back(std::to_string(action.id));
        break;
      case ActionRecord::Kind::kMix:
        args.emplace_back("--mix");
        args.push_back(action.path);
        break;
    }
    after_list_event = list_event;
  }
  return args;
}

std::string ShellQuoted(std::string_view word) {
  constexpr std::string_view kPlain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+=.,:/@%";
  if (!word.empty() && word.find_first_not_of(kPlain) == word.npos) return std::string(word);
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

namespace {

bool WritesCanvas(const ActionRecord::Action& action) {
  using Kind = ActionRecord::Kind;
  switch (action.kind) {
    case Kind::kPicture:
    case Kind::kRightClick:
    case Kind::kResize:
    case Kind::kScale:
    case Kind::kTone:
      return true;
    case Kind::kPress:
      return !IsViewCommand(action.id) && FindCommand(action.id) != nullptr;
    case Kind::kMatrixFile:
    case Kind::kPreset:
    case Kind::kListEvent:
    case Kind::kPalette:
    case Kind::kPaletteFrom:
    case Kind::kMix:
      return false;
  }
  return false;
}

// The shortest arguments for the canvas as `actions` left it.
std::vector<std::string> ShortestReplay(std::span<const ActionRecord::Action> actions) {
  using Kind = ActionRecord::Kind;
  // The last action that wrote the canvas.
  const auto last = std::find_if(actions.rbegin(), actions.rend(), WritesCanvas);
  if (last != actions.rend() && last->kind == Kind::kScale) {
    // An enlargement of the canvas before it.
    std::vector<std::string> args =
        ShortestReplay(actions.first(static_cast<std::size_t>(actions.rend() - last - 1)));
    args.emplace_back("--scale");
    args.push_back(std::to_string(last->id));
    return args;
  }
  const ActionRecord::Action* canvas = last == actions.rend() ? nullptr : &*last;
  const ActionRecord::Action* picture = nullptr;         // the last picture up to it
  const ActionRecord::Action* matrix = nullptr;          // the last matrix file before it
  const ActionRecord::Action* resize = nullptr;          // the picture's resize up to it
  const ActionRecord::Action* tone = nullptr;            // the tone in force
  const ActionRecord::Action* source = nullptr;          // the last new source before it
  const ActionRecord::Action* palette = nullptr;         // the last palette before it
  const ActionRecord::Action* palette_source = nullptr;  // the last new source before that
  const ActionRecord::Action* mix = nullptr;             // the last mix before it
  for (const ActionRecord::Action& action : actions) {
    if (action.kind == Kind::kPicture) {
      picture = &action;
      resize = nullptr;
    }
    if (action.kind == Kind::kResize) resize = &action;
    if (action.kind == Kind::kTone) tone = &action;
    if (&action == canvas) break;
    if (action.kind == Kind::kMatrixFile) matrix = &action;
    if (ChangesSource(action.kind)) source = &action;
    if (action.kind == Kind::kPalette || action.kind == Kind::kPaletteFrom) {
      palette = &action;
      palette_source = source;
    }
    if (action.kind == Kind::kMix) mix = &action;
  }
  std::vector<std::string> args;
  if (picture != nullptr) {
    args.emplace_back("--picture");
    args.push_back(picture->path);
  }
  SizeAndTone held;
  if (tone != nullptr) AddToneSteps(tone->tone, held, args);
  if (resize != nullptr) AddResizeSteps(resize->resize, held, args);
  if (canvas == nullptr || canvas->kind != Kind::kPress) return args;  // a white canvas
  if (canvas->id == kCustomMatrixCommand && matrix != nullptr) {
    args.emplace_back("--matrix");
    args.push_back(matrix->path);
  }
  const CommandRow* row = FindCommand(canvas->id);
  // Only the methods render to a palette.
  if (row->kind == CommandKind::kMethod)
    AddPaletteSteps(palette, palette_source == source, mix, row->decides_by_threshold, args);
  // Serpentine rows matter to error diffusion alone, the light and the
  // strength to no view of the picture itself.
  ActionRecord::Settings wanted = canvas->settings;
  if (row->kind != CommandKind::kMethod || row->decides_by_threshold) wanted.serpentine = false;
  if (row->kind != CommandKind::kMethod) {
    wanted.linear_light = false;
    wanted.strength = kFullStrength;
  }
  PanelState panel;
  bool linear_light = false;
  bool serpentine = false;
  double strength = kFullStrength;
  AddSettingSteps(wanted, panel, linear_light, serpentine, strength, args);
  args.emplace_back("--press");
  args.emplace_back(row->cli_name);
  return args;
}

}  // namespace

std::vector<std::string> ShortestReplayArguments(const ActionRecord& record) {
  return ShortestReplay(record.actions());
}

std::string FreeSaveName(const std::filesystem::path& folder) {
  std::string name = "dithered.png";
  constexpr int kMostTried = 100000;
  for (int n = 2; n <= kMostTried; ++n) {
    std::error_code error;
    // A name that cannot be looked at counts as taken.
    const bool taken = std::filesystem::symlink_status(folder / name, error).type() !=
                       std::filesystem::file_type::not_found;
    if (!taken) return name;
    name = "dithered-" + std::to_string(n) + ".png";
  }
  return name;
}

std::string ReplayCommandLine(const ActionRecord& record) {
  std::string line = "tramelle-cli";
  for (const std::string& arg : ReplayArguments(record)) {
    line += ' ';
    line += ShellQuoted(arg);
  }
  return line;
}

std::string CopyAsCommand(const ActionRecord& record, const std::filesystem::path& folder) {
  std::string line = "tramelle-cli";
  for (const std::string& arg : ShortestReplayArguments(record)) {
    line += ' ';
    line += ShellQuoted(arg);
  }
  line += " --save ";
  line += ShellQuoted(FreeSaveName(folder));
  return line;
}

std::string CopyAsCommand(const ActionRecord& record) {
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  return CopyAsCommand(record, error ? std::filesystem::path(".") : here);
}

}  // namespace tramelle
