// The operations the panel's commands run. Each reads what it needs from the
// controls and the program, refuses before changing anything when a box holds
// something it cannot use, calls its engine and asks for its own repaint when
// it changes the canvas. Every method that renders decides in linear light
// while the program's LinearLight is set.
//
// A method that renders in bands is one band operation (its name ends in
// Bands): it reads its settings into the program and hands over its renderer
// for a picture of the given extent, rendering nothing. Its press is that
// operation with the renderer run over the source onto the canvas (Press in
// app/band_runner.h); a run that streams its picture runs the same renderer
// over rows as they are read. The other commands work on the whole picture.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "app/program.h"
#include "base/status.h"
#include "base/status_or.h"
#include "dither/row_band_renderer.h"
#include "matrix/matrix_store.h"
#include "surface/grey_plane.h"

namespace tramelle {

// Tiled threshold matrices (commands/tiled_commands.cpp).
// Reads the level counts and hands over the renderer of the store's
// ThresholdMatrix over MatrixWidth x MatrixHeight, in grey while GreyMode is
// set.
RendererOr TiledBands(Program& program);
// 6001: the matrix of the typed size, rounded (Bayer 2..64, fixed 3x3 or
// 6x6), normalised into ThresholdMatrix.
RendererOr OrderedDitherBands(Program& program, PictureExtent extent);
// 6002: as 6001 on the grey picture, with the grey formula the radio buttons
// choose; the choice stays in GreenEmphasis.
RendererOr MonochromeDitherBands(Program& program, PictureExtent extent);
// 6004 and 6005: the fixed cluster-dot matrices, normalised.
RendererOr ClusterDot4Bands(Program& program, PictureExtent extent);
RendererOr ClusterDot8Bands(Program& program, PictureExtent extent);
// 6006: random thresholds 5..249 of the typed size, unrounded (1..64);
// IndexMatrix stays as it was.
RendererOr RandomMatrixBands(Program& program, PictureExtent extent);

// Random and patterned thresholds (commands/pattern_commands.cpp).
// Reads the level counts, sets MatrixWidth and MatrixHeight to `size`,
// normalises every rank matrix of `matrices` (1..6 of them, size 1..64) into
// a store of the run's own and hands over the renderer that chooses among
// them.
RendererOr SupercellSelectBands(Program& program, PictureExtent extent,
                                std::span<const Matrix64> matrices, int size);
// 6007: the six 3x3 candidates; 6012: the four 2x2 candidates.
RendererOr SupercellSelect3Bands(Program& program, PictureExtent extent);
RendererOr SupercellSelect2Bands(Program& program, PictureExtent extent);
// 6008: a fresh random threshold for every pixel.
RendererOr WhiteNoiseBands(Program& program, PictureExtent extent);
// The diagonal ramp of tile size n; 6013 and 6014 use 5 and 8.
RendererOr DiagonalTileBands(Program& program, int n);
RendererOr DiagonalTile5Bands(Program& program, PictureExtent extent);
RendererOr DiagonalTile8Bands(Program& program, PictureExtent extent);
// 6015: the 20-level supercell pattern.
RendererOr CombiScreenBands(Program& program, PictureExtent extent);
// 6017: the smoothed random field. Its press keeps the field in
// ThresholdField, which the pixel's explanation reads (ModifiedRandomPress);
// a streamed picture's field is never kept, since nothing after the run
// reads it.
RendererOr ModifiedRandomBands(Program& program, PictureExtent extent);
Status ModifiedRandomPress(Program& program);

// Matrices beyond the panel (commands/blue_noise_commands.cpp,
// commands/custom_matrix_commands.cpp). Each puts its ranks into IndexMatrix
// and its thresholds into ThresholdMatrix, sets the extent and renders with
// the store as the tiled methods do.
// 6101..6103: the blue-noise matrix of edge 16, 32 or 64.
RendererOr BlueNoise16Bands(Program& program, PictureExtent extent);
RendererOr BlueNoise32Bands(Program& program, PictureExtent extent);
RendererOr BlueNoise64Bands(Program& program, PictureExtent extent);
// Reads the matrix text file at `path` (see ParseMatrixText) into
// CustomMatrix; a file that cannot be read or used is refused with a message
// naming the file (and the line and column), and nothing changes.
Status LoadCustomMatrix(Program& program, const std::string& path);
// 6110: CustomMatrix, its values into IndexMatrix; refused while none is
// loaded.
RendererOr CustomMatrixBands(Program& program, PictureExtent extent);

// Error diffusion (commands/diffusion_commands.cpp): reads the level counts
// and diffuses the source onto their levels, serpentine when Serpentine is
// set, in linear light when LinearLight is. The Run form renders the whole
// picture; the Bands form hands over an in-order renderer that gives the same
// pixels, for streamed runs.
// 6201..6207: Floyd-Steinberg, Jarvis-Judice-Ninke,
// Stucki, Atkinson, Burkes, Sierra (three rows) and Sierra Lite.
Status RunFloydSteinberg(Program& program);
Status RunJarvisJudiceNinke(Program& program);
Status RunStucki(Program& program);
Status RunAtkinson(Program& program);
Status RunBurkes(Program& program);
Status RunSierra(Program& program);
Status RunSierraLite(Program& program);
RendererOr FloydSteinbergBands(Program& program, PictureExtent extent);
// The error diffusion methods' grey presses (CommandRow::grey_press).
StatusOr<bool> FloydSteinbergGrey(Program& program, GreyPlane source, MutableGreyPlane canvas);
StatusOr<bool> JarvisJudiceNinkeGrey(Program& program, GreyPlane source, MutableGreyPlane canvas);
StatusOr<bool> StuckiGrey(Program& program, GreyPlane source, MutableGreyPlane canvas);
StatusOr<bool> AtkinsonGrey(Program& program, GreyPlane source, MutableGreyPlane canvas);
StatusOr<bool> BurkesGrey(Program& program, GreyPlane source, MutableGreyPlane canvas);
StatusOr<bool> SierraGrey(Program& program, GreyPlane source, MutableGreyPlane canvas);
StatusOr<bool> SierraLiteGrey(Program& program, GreyPlane source, MutableGreyPlane canvas);
RendererOr JarvisJudiceNinkeBands(Program& program, PictureExtent extent);
RendererOr StuckiBands(Program& program, PictureExtent extent);
RendererOr AtkinsonBands(Program& program, PictureExtent extent);
RendererOr BurkesBands(Program& program, PictureExtent extent);
RendererOr SierraBands(Program& program, PictureExtent extent);
RendererOr SierraLiteBands(Program& program, PictureExtent extent);

// The picture itself (commands/picture_commands.cpp).
// 6003: the picture on the canvas.
Status ShowSourcePicture(Program& program);
// 6010: the picture turned grey for good, with the formula of the last
// monochrome dithering.
Status ConvertSourceToGrey(Program& program);
// A right click on the window's own area: the canvas white again.
void ClearCanvas(Program& program);

// The views (commands/view_commands.cpp); none changes the canvas.
// 6009: the threshold view; 6011: the index view (the raw ranks).
Status ShowThresholdMatrix(Program& program);
Status ShowIndexMatrixDialog(Program& program);
// 6016: the supercell pattern.
Status ShowSupercellPattern(Program& program);

}  // namespace tramelle
