// One table of the wide loops per instruction set, every family in it, so
// that a run takes all its loops from the one set ChosenInstructionSet()
// names (instruction_set.h). Each family's loops for a set live in a file of
// that set's own (row_kernels_<set>.cpp, scaled_draws_<set>.cpp,
// diffusion_lanes_<set>.cpp, plan_kernels_<set>.cpp); a set without loops of its own for a family
// takes the portable ones, or none where the family has a plain path of its
// own (the diffusion lanes).
//
// Adding a family: its function pointers in KernelSet, its loops per set, and
// the set's row in KernelsFor (kernel_set.cpp).
#pragma once

#include "dither/internal/diffusion_lanes.h"
#include "dither/internal/instruction_set.h"
#include "dither/internal/plan_kernels.h"
#include "dither/internal/row_kernels.h"
#include "dither/internal/scaled_draws.h"

namespace tramelle::detail {

struct KernelSet {
  RowKernelSet rows;    // RowDecider's decisions
  DrawKernelSet draws;  // runs of scaled draws
  // Error diffusion sixteen rows at a time, for a run DiffuseInLanes has
  // checked; null where the set has no lanes (error diffusion then works
  // row after row).
  std::unique_ptr<LaneBands> (*make_lane_bands)(const Surface& source, Surface& canvas,
                                                DiffusionKernel kernel, const LaneRun& run);
  // The same of a grey plane, null with make_lane_bands.
  std::unique_ptr<LaneBands> (*make_grey_lane_bands)(GreyPlane source, MutableGreyPlane canvas,
                                                     DiffusionKernel kernel, const LaneRun& run);
  PlanKernelSet plans;  // ordered dithering to a palette
};

// Filled once; requires IsAvailable(set) for the loops to be run.
const KernelSet& KernelsFor(InstructionSet set);

}  // namespace tramelle::detail
