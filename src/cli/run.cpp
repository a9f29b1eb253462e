/*
 * Carries out a parsed command line on one Program and turns the result into an exit code.
 * RunCommandLine expands the step files, parses, answers help and version itself, and hands the
 * rest to RunEach or Run. Run chooses between the streamed path and a program that holds the whole
 * picture; on both, RunStep passes a step to RunStepOnFrame, once or once for each frame of an
 * animation. RunState carries the alpha plane and the other frames from the step that loads a
 * picture to the steps that resize, score or save it. The first failing step ends the run, so a
 * step may leave the state half changed when it refuses.
 */
#include "cli/run.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/animation_frames.h"
#include "app/canvas_colours.h"
#include "app/command_table.h"
#include "app/commands.h"
#include "app/contact_sheet.h"
#include "app/control_ids.h"
#include "app/dispatch.h"
#include "app/matrix_provenance.h"
#include "app/palette_program.h"
#include "app/palette_spec.h"
#include "app/panel_state.h"
#include "app/pixel_explanation.h"
#include "app/program.h"
#include "app/source_shaping.h"
#include "base/messages.h"
#include "base/utf.h"
#include "base/version.h"
#include "cli/batch.h"
#include "cli/matrix_file.h"
#include "cli/step_file.h"
#include "cli/step_roles.h"
#include "cli/stream_run.h"
#include "dither/animation_score.h"
#include "dither/score.h"
#include "matrix/palette_choice.h"
#include "matrix/palette_sources.h"
#include "picture/animation_file.h"
#include "picture/picture_file.h"
#include "surface/tone.h"

namespace tramelle::cli {
namespace {

constexpr char kUsageLine[] =
    "usage: tramelle-cli [STEP...]; tramelle-cli --help lists the steps\n";

// The panel's plain data, with the dialogs written to a stream instead of
// shown.
class CliControls final : public Controls {
 public:
  // Keeps a reference to `out`, so the stream must outlive the controls.
  explicit CliControls(std::ostream& out) : out_(out) {}

  std::u16string BoxText(int box_id) const override { return panel_.BoxText(box_id); }
  void SetBoxText(int box_id, std::u16string_view text) override {
    panel_.SetBoxText(box_id, text);
  }
  bool IsGreenEmphasisOn() const override { return panel_.IsGreenEmphasisOn(); }
  int SelectedPreset() const override { return panel_.SelectedPreset(); }
  // There is no window to redraw; the canvas is looked at only when a step asks for it.
  void RequestRepaint() override {}
  void ShowDialogText(std::u16string_view text) override {
    if (muted_) return;
    const std::string bytes = ToUtf8(text);
    // Written by length and without an added newline, so that the text comes out byte for byte.
    // The flush makes a failed write show in the stream's state by the time Run tests it after the
    // step.
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out_.flush();
  }

  // For texts that do not bring their own line end; they obey the muting as the dialogs do.
  void WriteLine(const std::string& line) {
    if (!muted_) out_ << line << '\n' << std::flush;
  }

  // While muted, the views and dialogs say nothing: an animation's frames
  // after the first run the steps the first has shown.
  void SetMuted(bool muted) { muted_ = muted; }

  PanelState& panel() { return panel_; }

 private:
  PanelState panel_;
  bool muted_ = false;
  std::ostream& out_;
};

// A contact sheet of a picture this large renders long enough to show its
// progress on a terminal.
constexpr std::size_t kSheetProgressPixels = std::size_t{512} * 512;

// What a run keeps beside the program: the options, the alpha plane of
// the picture last read, and the other frames of an animation.
struct RunState {
  // The options and streams are borrowed from the caller of Run and must outlive this state.
  const RunOptions& options;
  std::ostream& out;
  std::ostream& err;
  // One entry for each pixel of the picture as it was read, or empty. A step that changes the size
  // of the picture or canvas must empty it, or SaveCanvas could lay it over the wrong pixels.
  std::vector<std::uint8_t> alpha{};
  AnimationFrames frames{};
};

// Reads the picture of a --picture step, "-" being standard input: every
// frame of an animation, which the run keeps beside the program; returns
// the first frame's picture, for the program.
StatusOr<Surface> LoadPictureStep(const PictureStep& step, RunState& state) {
  // `extras` works in both directions: these two fields are requests to the reader, which hands
  // back the alpha plane and the name of the colour profile in the same struct.
  PictureExtras extras{.orient = state.options.orient, .keep_alpha = state.options.keep_alpha};
  const bool from_input = step.path == "-";
  StatusOr<Animation> animation = from_input ? ReadAnimationStream(STDIN_FILENO, {}, &extras)
                                             : LoadAnimationFile(step.path, {}, &extras);
  if (!animation.ok()) return animation.status();
  // The tone goes onto each frame here, before the program sees any of them, so that all frames
  // are changed alike and later steps work on toned pictures.
  for (AnimationFrame& frame : animation->frames) ApplyTone(state.options.tone, frame.picture);
  if (!extras.colour_profile.empty())
    state.err << ColourProfileWarning(from_input ? "-" : step.path, extras.colour_profile);
  // Nothing in `state` changes until the picture has been read, so a failed read leaves no mixture
  // of two pictures here.
  state.alpha = std::move(extras.alpha);
  state.frames = AnimationFrames(*std::move(animation));
  // The first picture leaves `frames` and lives in the program from then on. That is why the calls
  // that gather all frames, such as Sources and Canvases, are given the program as well.
  return state.frames.TakeFirstPicture();
}

Status SaveCanvas(const SaveStep& step, RunState& state, const Program& program) {
  const Surface& canvas = program.CanvasSurface;
  // For standard output the format has a value in every case, PNG when the step names none, which
  // lets the stream writes below use *format unchecked. For a file it comes from the name and may
  // be missing.
  const std::optional<PictureFormat> format =
      step.path == "-" ? step.format.value_or(PictureFormat::kPng) : SaveFormatOfName(step.path);
  const CanvasColours colours = CanvasColoursOf(program, format);
  SaveOptions options{.png_compression = state.options.png_compression,
                      .palette = colours.palette,
                      .level_grid = colours.level_grid};
  // The plane is used only when it has one entry for each canvas pixel: 307200 entries fit a
  // canvas of 640x480, but not one of 320x240. An empty plane leaves the options without alpha.
  if (state.alpha.size() == canvas.pixel_count()) options.alpha = state.alpha;
  // All frames are written only if there are several and the format can hold them. Otherwise the
  // canvas the program holds, that of the first frame, is saved alone, with a warning unless the
  // run is quiet.
  const bool every_frame = state.frames.animated() && format && HoldsAnimations(*format);
  if (state.frames.animated() && format && !every_frame && !state.options.quiet) {
    state.err << "warning: " << (step.path == "-" ? "standard output" : Quoted(step.path))
              << " holds the first of the animation's " << state.frames.frame_count()
              << " frames; a .gif or .webp file holds them all\n";
  }
  if (step.path != "-") {
    return every_frame ? SaveAnimationFile(state.frames.Canvas(program), step.path, options)
                       : SavePictureFile(canvas, step.path, options);
  }
  // The test is on the descriptor itself, because the picture's bytes are written to it directly
  // and not through state.out.
  if (isatty(STDOUT_FILENO)) {
    return Status::Error(
        "--save - would write a picture to the terminal; send standard output to a file or a "
        "program");
  }
  // The descriptor knows nothing of the stream's buffer, so text still waiting there would
  // otherwise land after the picture or in the middle of it.
  state.out.flush();  // the texts of views before it come first
  return every_frame
             ? WriteAnimationStream(state.frames.Canvas(program), *format, STDOUT_FILENO, options)
             : WritePictureStream(canvas, *format, STDOUT_FILENO, options);
}

// The sources of every frame one above the other, from which one palette
// is chosen for them all.
Surface StackedSources(const std::vector<const Surface*>& sources) {
  // Needs at least one source, and all of them of the first one's size: three frames of 100x50
  // give a surface of 100x150. The surface starts uninitialized, so equal heights are also what
  // makes sure that each of its rows is filled.
  const int width = sources.front()->width();
  Surface stacked =
      Surface::Uninitialized(width, sources.front()->height() * static_cast<int>(sources.size()));
  // Runs on from one source to the next, while `row` starts again at 0 for each.
  int y = 0;
  for (const Surface* source : sources) {
    for (int row = 0; row < source->height(); ++row, ++y) {
      std::copy(source->Row(row).begin(), source->Row(row).end(), stacked.Row(y).begin());
    }
  }
  return stacked;
}

// Whether `step` works on the picture or the canvas, and so runs on every
// frame of an animation.
bool RunsOnEveryFrame(const Step& step) {
  // Scoring, choosing a palette and saving also touch the pictures, but they gather the frames
  // themselves and so must run once. A new step that changes pixels frame by frame has to be added
  // here, or it would change the first frame only.
  return std::holds_alternative<PressStep>(step) || std::holds_alternative<RightClickStep>(step) ||
         std::holds_alternative<ResizeStep>(step) || std::holds_alternative<ScaleStep>(step);
}

// Runs one step on the frame the program holds; a refusal says what went
// wrong.
Status RunStepOnFrame(const Step& step, CliControls& controls, Program& program, RunState& state) {
  // One lambda for each kind of step; a kind without one does not compile. Each lambda spells out
  // Status as its result because std::visit needs the same return type from all of them.
  return std::visit(
      Overloaded{
          [&](const PictureStep& picture_step) -> Status {
            // The old picture, its canvas and any field go before the new
            // picture is decoded, so that they are never held beside it. A
            // refusal ends the run, so nothing needs them again.
            program.SourceSurface = Surface();
            program.CanvasSurface = Surface();
            // Swapping with an empty vector gives the memory back, whereas clear() would keep the
            // capacity allocated during the decoding.
            std::vector<std::int32_t>().swap(program.ThresholdField);
            std::vector<std::uint8_t>().swap(state.alpha);
            state.frames = AnimationFrames();
            StatusOr<Surface> picture = LoadPictureStep(picture_step, state);
            if (!picture.ok()) return picture.status();
            program.ReplacePicture(*std::move(picture));
            return Status::Ok();
          },
          [&](const BoxTextStep& box) -> Status {
            controls.SetBoxText(box.box_id, box.text);
            return Status::Ok();
          },
          [&](const PresetStep& preset) -> Status {
            // Choosing the item already chosen opens and closes the list and
            // leaves the selection as it is.
            if (preset.index == controls.SelectedPreset()) {
              // A refusal while the list opens is returned at once, and the closing is then not
              // sent.
              if (Status opened = OnCommand(program, kPresetList, kListOpened); !opened.ok())
                return opened;
              return OnCommand(program, kPresetList, kListClosed);
            }
            // The panel moves first, so that whatever asks the controls for the selection during
            // the command gets the new item.
            controls.panel().SelectPreset(preset.index);
            return OnCommand(program, kPresetList, kSelectionChange);
          },
          [&](const ListEventStep&) -> Status {
            return OnCommand(program, kPresetList, kFocusGained);
          },
          [&](const WeightsStep& weights) -> Status {
            // Any radio button other than the green one switches the emphasis off.
            controls.panel().SetGreenEmphasisOn(weights.radio == kGreenEmphasisRadio);
            return Status::Ok();
          },
          [&](const PressStep& press) -> Status {
            return OnCommand(program, press.command_id, kButtonClicked);
          },
          [&](const RightClickStep&) -> Status {
            ClearCanvas(program);
            return Status::Ok();
          },
          [&](const MatrixFileStep& matrix) -> Status {
            return LoadCustomMatrix(program, matrix.path);
          },
          [&](const LightStep& light) -> Status {
            program.LinearLight = light.linear;
            return Status::Ok();
          },
          [&](const ExplainStep& explain) -> Status {
            // The result is empty for a point outside the picture, which is an error that ends the
            // run and not a line of output.
            const std::optional<CanvasExplanation> explained =
                ExplainCanvasPixel(program, explain.x, explain.y);
            if (!explained) {
              return Status::Error("--explain " + std::to_string(explain.x) + "," +
                                   std::to_string(explain.y) + " lies outside the " +
                                   std::to_string(program.SourceSurface.width()) + "x" +
                                   std::to_string(program.SourceSurface.height()) + " picture");
            }
            controls.WriteLine(explained->line);
            return Status::Ok();
          },
          [&](const ScoreStep&) -> Status {
            // A still picture is scored straight from the program. An animation is scored over all
            // its frames, with the flicker between them added to the same line.
            if (!state.frames.animated()) {
              controls.WriteLine(
                  ScoreText(ScoreCanvas(program.SourceSurface, program.CanvasSurface)));
              return Status::Ok();
            }
            const std::vector<const Surface*> sources = state.frames.Sources(program);
            const std::vector<const Surface*> canvases = state.frames.Canvases(program);
            controls.WriteLine(ScoreText(ScoreFrames(sources, canvases)) + " " +
                               FlickerText(MeasureFlicker(sources, canvases)));
            return Status::Ok();
          },
          [&](const ContactSheetStep& sheet) -> Status {
            // Stays empty unless all three conditions below hold; emptiness is also what decides
            // whether there is a progress line to wipe afterwards.
            SheetProgress progress;
            if (state.options.err_is_terminal && !state.options.quiet &&
                program.SourceSurface.pixel_count() >= kSheetProgressPixels) {
              // The carriage return writes over the previous state, and the escape sequence clears
              // the rest of the line, so that a short method name leaves no tail of a longer one.
              progress = [&state](int done, int total, int command_id) {
                state.err << "\rcontact sheet: " << done << "/" << total << " methods done, "
                          << FindCommand(command_id)->cli_name << " next\x1B[K" << std::flush;
              };
            }
            ContactSheet made = MakeContactSheet(program, progress);
            // Wipes the progress line before the save, so that an error message starts on an empty
            // line.
            if (progress) state.err << "\r\x1B[K" << std::flush;
            return SavePictureFile(made.picture, sheet.path);
          },
          [&](const SerpentineStep& serpentine) -> Status {
            program.Serpentine = serpentine.on;
            return Status::Ok();
          },
          [&](const SaveStep& save) -> Status { return SaveCanvas(save, state, program); },
          [&](const PaletteStep& palette) -> Status {
            // Two layers: the status says whether the spec was accepted, and an accepted spec may
            // still stand for no palette, which SetPalette is then given.
            StatusOr<std::optional<Palette>> resolved = ResolvePaletteSpec(palette.spec);
            if (!resolved.ok()) return resolved.status();
            SetPalette(program, std::move(resolved).value());
            return Status::Ok();
          },
          [&](const PaletteFromStep& from) -> Status {
            StatusOr<Palette> chosen =
                state.frames.animated()
                    ? ChoosePalette(StackedSources(state.frames.Sources(program)), from.count)
                    : ChoosePalette(program.SourceSurface, from.count);
            if (!chosen.ok()) return chosen.status();
            SetPalette(program, std::move(chosen).value());
            return Status::Ok();
          },
          [&](const MixStep& mix) -> Status {
            // The result is used unchecked, so a MixStep must carry a name that MixOfName knows.
            SetMix(program, *MixOfName(mix.name));
            return Status::Ok();
          },
          [&](const ListPalettesStep&) -> Status {
            for (const BuiltInPaletteInfo& info : BuiltInPalettes()) {
              std::string line(info.name);
              // Pads the name to 10 columns, or by one blank if it is longer: a name of 4 letters
              // gets 6 blanks, one of 12 gets 1, so name and size never touch.
              line.resize(std::max<std::size_t>(line.size() + 1, 10), ' ');
              const std::string size = std::to_string(info.size);
              // Sets the size flush right in 3 columns: 16 gets one blank before it, 256 none. The
              // comparison comes before the subtraction because the lengths are unsigned and would
              // wrap round for a longer number.
              line += std::string(size.size() < 3 ? 3 - size.size() : 0, ' ') + size + "  ";
              line += info.title;
              controls.WriteLine(line);
            }
            return Status::Ok();
          },
          [&](const ResizeStep& resize) -> Status {
            // Fit and background come from the options of the whole run, so they hold for this
            // step even when they stand after it on the line.
            const Status resized = ResizeSource(program, {.width = resize.width,
                                                          .height = resize.height,
                                                          .fit = state.options.fit,
                                                          .background = state.options.background});
            if (!resized.ok()) return Status::Error("--resize: " + resized.english());
            // SaveCanvas compares only the number of pixels. A picture turned from 200x100 into
            // 100x200 still has 20000, and the old plane would pass that test, so it has to go
            // here.
            std::vector<std::uint8_t>().swap(state.alpha);
            return Status::Ok();
          },
          [&](const ScaleStep& scale) -> Status {
            const Status scaled = ScaleCanvas(program, scale.factor);
            if (!scaled.ok()) return Status::Error("--scale: " + scaled.english());
            // The plane describes the pixels before the enlargement and is given up with them.
            std::vector<std::uint8_t>().swap(state.alpha);
            return Status::Ok();
          },
          [&](const ExportMatrixStep& exported) -> Status {
            // The matrix is written only when the stored thresholds are the ones that made the
            // canvas; otherwise the step is refused before a file is touched.
            if (Status made = CheckStoreThresholdsMadeCanvas(program); !made.ok())
              return Status::Error("--export-matrix " + exported.path + ": " + made.english());
            return SaveMatrixFile(program.ThresholdMatrix, program.MatrixWidth,
                                  program.MatrixHeight, exported.path);
          },
      },
      step);
}

// Runs one step, on every frame of an animation when it works on the
// picture or the canvas.
Status RunStep(const Step& step, CliControls& controls, Program& program, RunState& state) {
  // A still picture, or a step that needs to run only once, goes straight through.
  if (!state.frames.animated() || !RunsOnEveryFrame(step)) {
    return RunStepOnFrame(step, controls, program, state);
  }
  // The callback runs the step on the frame that the program holds at that moment, and learns
  // whether it is the first.
  return state.frames.ForEachFrame(program, [&](bool first) {
    controls.SetMuted(!first);
    Status status = RunStepOnFrame(step, controls, program, state);
    // The status is kept in a variable so that the sound comes back on before it is returned, for
    // a refusal as well; otherwise the steps after this one would stay silent.
    controls.SetMuted(false);
    return status;
  });
}

// The streamed path lays transparency over white and leaves the tone of the
// rows it reads as it is; it serves the runs whose result that does not
// change.
bool StreamingServes(const RunOptions& options) {
  // When either condition fails, Run takes the path that holds the whole picture, even for steps
  // that could be streamed.
  return !options.keep_alpha && options.tone == Tone{};
}

}  // namespace

int Run(const std::vector<Step>& steps, std::ostream& out, std::ostream& err) {
  return Run(steps, RunOptions{}, out, err);
}

int Run(const std::vector<Step>& steps, const RunOptions& options, std::ostream& out,
        std::ostream& err) {
  const auto fail = [&err](const std::string& error) {
    err << "error: " << error << "\n";
    return kExitFailure;
  };
  // The handler at the end covers the loading, the start of the program and all steps, so running
  // out of memory anywhere in the run ends in an ordinary error and exit code.
  try {
    // Declared before the program, which refers to it, and so destroyed after it.
    CliControls controls(out);
    RunState state{options, out, err};
    if (IsStreamingRun(steps) && StreamingServes(options)) {
      // The streamed picture stands in for the photograph as it would in
      // the program; its rows are never held, so the program holds a pixel.
      Program program(controls, Surface(1, 1));
      program.Strength = options.strength;
      return RunStreaming(
          steps, options, program,
          [&](const Step& step) {
            // The steps that RunStreaming hands back are run as in an ordinary run. A failed write
            // to `out` becomes an error only if the step itself succeeded, so the step's own
            // message has precedence.
            Status status = RunStep(step, controls, program, state);
            if (status.ok() && !out) return Status::Error("cannot write to standard output");
            return status;
          },
          err);
    }
    // A run that starts with a picture of its own would only drop the
    // photograph and the canvas of start-up unseen: the program starts with
    // the picture in their place, the state being the same.
    std::optional<Program> started;
    std::size_t first_step = 0;
    // Null when the run is empty or starts with another step; front() may not be called on an
    // empty list.
    const auto* first_picture = steps.empty() ? nullptr : std::get_if<PictureStep>(&steps.front());
    if (first_picture != nullptr) {
      StatusOr<Surface> picture = LoadPictureStep(*first_picture, state);
      if (!picture.ok()) return fail(picture.status().english());
      started.emplace(controls, *std::move(picture));
      // The picture step has been carried out above, and running it again would read the picture
      // twice, which standard input does not allow.
      first_step = 1;
    } else {
      started.emplace(controls);
      ApplyTone(options.tone, started->SourceSurface);  // the built-in photograph's tone
    }
    Program& program = *started;
    // Set before the first step, since these options hold for the whole run wherever they stood on
    // the line.
    program.Strength = options.strength;
    program.PictureTone = options.tone;
    for (std::size_t i = first_step; i < steps.size(); ++i) {
      if (const Status status = RunStep(steps[i], controls, program, state); !status.ok())
        return fail(status.english());
      // Checked after each step, so that a closed or full output ends the run instead of letting
      // the remaining steps work for nothing.
      if (!out) {
        err << "error: cannot write to standard output\n";
        return kExitFailure;
      }
    }
  } catch (const std::bad_alloc&) {
    // By now the program and its pictures have been destroyed, which leaves memory for the
    // message.
    err << "error: not enough memory\n";
    return kExitFailure;
  }
  return kExitOk;
}

int Run(const std::vector<Step>& steps) { return Run(steps, std::cout, std::cerr); }

std::string ColourProfileWarning(const std::string& path, const std::string& profile) {
  return "warning: " + (path == "-" ? std::string("standard input") : Quoted(path)) +
         " has the colour profile " + Quoted(profile) + "; its colours are read as sRGB\n";
}

int RunCommandLine(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                   bool err_is_terminal) {
  std::vector<std::string> expanded;
  // An error in a step file is reported without the usage line, which follows only errors in the
  // arguments themselves.
  if (std::string error = ExpandStepFiles(args, expanded); !error.empty()) {
    err << "error: " << error << "\n";
    return kExitFailure;
  }
  // The views point into `expanded`, which must therefore stay unchanged while they are in use.
  const std::vector<std::string_view> views(expanded.begin(), expanded.end());
  const StatusOr<CommandLine> parsed = ParseCommandLine(views);
  if (!parsed.ok()) {
    err << "error: " << parsed.status().english() << "\n" << kUsageLine;
    return kExitFailure;
  }
  const CommandLine& line = *parsed;
  switch (line.outcome) {
    case CommandLine::Outcome::kHelp:
      out << UsageText();
      // The flush forces the text out, so that a full disk or a closed pipe is seen here and gives
      // the failure code.
      return out.flush() ? kExitOk : kExitFailure;
    case CommandLine::Outcome::kVersion:
      out << "tramelle-cli " << kVersion << "\n";
      return out.flush() ? kExitOk : kExitFailure;
    case CommandLine::Outcome::kRun:
      break;
  }
  // A line can parse well and still hold no step, for example when it has only options; that
  // counts as a failure and prints the usage.
  if (line.steps.empty()) {
    err << kUsageLine;
    return kExitFailure;
  }
  // Comes before the single run, because with --each the same steps are run for many pictures.
  if (!line.each.empty()) return RunEach(line, out, err, err_is_terminal);
  // A copy, because the parsed line is const and only the caller knows whether `err` is a
  // terminal.
  RunOptions options = line.options;
  options.err_is_terminal = err_is_terminal;
  return Run(line.steps, options, out, err);
}

}  // namespace tramelle::cli
