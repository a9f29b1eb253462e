// All program-wide state, as right after start-up. Every command works on
// one Program; a test or a command-line run starts from a fresh one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/action_record.h"
#include "app/controls.h"
#include "base/status_or.h"
#include "dither/palette_mixing.h"
#include "dither/row_band_renderer.h"
#include "dither/strength.h"
#include "matrix/generators.h"
#include "matrix/level_counts.h"
#include "matrix/matrix_store.h"
#include "matrix/matrix_text_file.h"
#include "matrix/random_source.h"
#include "surface/surface.h"
#include "surface/tone.h"

namespace tramelle {

// The extent of the picture a band renderer is made for.
struct PictureExtent {
  int width = 0;
  int height = 0;
};

// A band renderer, or why a command made none.
using RendererOr = StatusOr<std::unique_ptr<RowBandRenderer>>;

struct Program {
  // The canvas white, the built-in photograph in the source.
  explicit Program(Controls& panel);
  // As Program(panel) followed by ReplacePicture(picture), without making
  // the start-up surfaces only to drop them.
  Program(Controls& panel, Surface picture);
  // The same with the canvas made white in `canvas`'s memory, which must be
  // the picture's size: a caller that keeps surfaces from one program for
  // the next spares the system providing fresh memory.
  Program(Controls& panel, Surface picture, Surface canvas);
  // The same with the canvas left as `canvas` holds it, for a caller whose
  // next step is the press of a command that writes every pixel
  // (CommandRow::writes_every_pixel): the white would only be overwritten.
  enum class CanvasAsGiven { kYes };
  Program(Controls& panel, Surface picture, Surface canvas, CanvasAsGiven);

  // Makes `picture` the source; the canvas becomes white at the same size.
  void ReplacePicture(Surface picture);

  Controls& controls;

  // Settings as the last rendering command read them.
  ChannelCounts LevelCounts;

  // The matrix store: ranks, thresholds and the extent in use.
  Matrix64 IndexMatrix{};
  Matrix64 ThresholdMatrix{};
  int MatrixWidth = 32;
  int MatrixHeight = 32;
  BayerWorkBuffers BayerBuffers{};

  int GreenEmphasis = 0;  // grey formula: non-zero weights green, 0 weighs equally
  int GreyMode = 0;       // set only while monochrome dithering runs

  Surface CanvasSurface;  // the displayed result
  Surface SourceSurface;  // the picture every method reads

  // The modified-random method's field, one element per source pixel, kept
  // from its run until the picture is replaced: 4 bytes a pixel beside the
  // source and the canvas.
  std::vector<std::int32_t> ThresholdField;

  RandomSource Random;

  bool ShowIndexMatrix = false;

  // The matrix of the last LoadCustomMatrix that succeeded; width 0 until one
  // has.
  TextMatrix CustomMatrix;

  // Every threshold method decides in linear light instead of on the sRGB
  // values (see Light); set by --light or the window's check item.
  bool LinearLight = false;

  // How far every method moves a value off its nearest level, 0..1 (see
  // dither/strength.h); set by --strength.
  double Strength = kFullStrength;

  // The tone every picture takes as it is read (surface/tone.h); set by
  // --brightness, --contrast, --gamma, --saturation and the window's Adjust.
  Tone PictureTone{};

  // The command that last wrote the canvas, by id; 0 while the canvas is
  // white from start-up, a new picture or a clear.
  int CanvasCommand = 0;

  // What the user did since start, to be made again from a fresh start.
  ActionRecord Actions;

  // Error diffusion works its odd rows from the right.
  bool Serpentine = false;

  // The palette every method renders to (app/palette_program.h), or none
  // for the level boxes; the mix of the threshold methods; and the plans of
  // that palette and mix, kept across presses and bands until either
  // changes.
  std::optional<Palette> ChosenPalette;
  PaletteMix Mix = PaletteMix::kKnoll;
  std::shared_ptr<const MixingPlans> Plans;
};

// The light the engines decide in, as LinearLight says.
inline Light LightOf(const Program& program) {
  return program.LinearLight ? Light::kLinear : Light::kSrgb;
}

}  // namespace tramelle
