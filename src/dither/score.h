// How close a canvas comes to its source, as seen from afar.
//
// PSNR: both pictures are taken into linear light (the sRGB transfer
// function, each channel on its own), blurred by the same Gaussian of
// sigma 1.5 pixels (11 taps, radius 5, normalised to sum 1, the picture's
// edge pixels repeated outwards), and compared: 10 * log10(1 / MSE) over all
// three channels of every pixel, values 0..1. Equal blurs give +infinity.
//
// SSIM (Wang, Bovik, Sheikh and Simoncelli, 2004): on the luma of the
// pictures as stored, Y = 0.299 R + 0.587 G + 0.114 B (0..255), with the
// same Gaussian as the window for the local means, variances and
// covariance, C1 = (0.01 * 255)^2, C2 = (0.03 * 255)^2; the mean of the
// SSIM map over every pixel. 1 for equal pictures.
//
// Reads both surfaces, which must have the same size; nothing is written.
// The work goes row by row, holding 11 blurred rows, never whole planes, in
// chunks of 128 rows spread over threads on large pictures; the result is the
// same on any number of threads.
#pragma once

#include <string>

#include "surface/surface.h"

namespace tramelle {

struct Score {
  double psnr = 0;  // dB; +infinity when the blurred pictures are equal
  double ssim = 0;  // -1..1
};

Score ScoreCanvas(const Surface& source, const Surface& canvas);

// "psnr=NN.NN ssim=0.NNNN" (psnr=inf for equal blurs).
std::string ScoreText(const Score& score);

}  // namespace tramelle
