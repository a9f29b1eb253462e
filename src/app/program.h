// All program-wide state, as right after start-up. Every command works on
// one Program; a test or a command-line run starts from a fresh one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/action_record.h"
#include "app/controls.h"
#include "dither/row_band_renderer.h"
#include "dither/strength.h"
#include "matrix/generators.h"
#include "matrix/level_counts.h"
#include "matrix/matrix_store.h"
#include "matrix/matrix_text_file.h"
#include "matrix/random_source.h"
#include "surface/surface.h"

namespace tramelle {

// What a run that never holds its picture whole asks of a rendering command:
// everything the command does, except that it hands over its method's band
// renderer for a width x height picture instead of rendering the source.
struct BandRequest {
  BandRequest(int picture_width, int picture_height)
      : width(picture_width), height(picture_height) {}

  int width;
  int height;
  std::unique_ptr<RowBandRenderer> renderer;  // set by the command
};

struct Program {
  // The canvas white, the built-in photograph in the source.
  explicit Program(Controls& panel);
  // As Program(panel) followed by ReplacePicture(picture), without making
  // the start-up surfaces only to drop them.
  Program(Controls& panel, Surface picture);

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

  // The command that last wrote the canvas, by id; 0 while the canvas is
  // white from start-up, a new picture or a clear.
  int CanvasCommand = 0;

  // What the user did since start, to be made again from a fresh start.
  ActionRecord Actions;

  // Set only while a streaming run presses its rendering command.
  BandRequest* band_request = nullptr;

  // Error diffusion works its odd rows from the right.
  bool Serpentine = false;
};

// The light the engines decide in, as LinearLight says.
inline Light LightOf(const Program& program) {
  return program.LinearLight ? Light::kLinear : Light::kSrgb;
}

}  // namespace tramelle
