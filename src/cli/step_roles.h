// What each kind of step is to a run that streams its picture: whether a
// run can stream follows from the roles of its steps, declared here once for
// each step struct of steps.h, and, for presses, from the command table
// (CommandRow::bands). A step added to Step without a role here does not
// compile.
#pragma once

#include <type_traits>
#include <variant>
#include <vector>

#include "cli/steps.h"

namespace tramelle::cli {

enum class StepRole {
  kSetting,  // changes only what later steps read: boxes, presets, light, ...
  kPicture,  // reads the picture: the source of a streamed run
  kPress,    // a command: a render in bands, a view, or one that needs the whole picture
  kSave,     // writes the canvas: the sink of a streamed run
  kWhole,    // reads or changes the whole picture or canvas, which a streamed run never holds
};

template <typename S>
inline constexpr StepRole kRoleOf = S::kNoRoleDeclared;  // every step declares one below

// clang-format off
template <> inline constexpr StepRole kRoleOf<PictureStep> = StepRole::kPicture;
template <> inline constexpr StepRole kRoleOf<BoxTextStep> = StepRole::kSetting;
template <> inline constexpr StepRole kRoleOf<PresetStep> = StepRole::kSetting;
template <> inline constexpr StepRole kRoleOf<ListEventStep> = StepRole::kSetting;
template <> inline constexpr StepRole kRoleOf<WeightsStep> = StepRole::kSetting;
template <> inline constexpr StepRole kRoleOf<PressStep> = StepRole::kPress;
template <> inline constexpr StepRole kRoleOf<RightClickStep> = StepRole::kWhole;    // whitens the canvas
template <> inline constexpr StepRole kRoleOf<SaveStep> = StepRole::kSave;
template <> inline constexpr StepRole kRoleOf<MatrixFileStep> = StepRole::kSetting;
template <> inline constexpr StepRole kRoleOf<LightStep> = StepRole::kSetting;
template <> inline constexpr StepRole kRoleOf<ExplainStep> = StepRole::kWhole;       // a pixel of both
template <> inline constexpr StepRole kRoleOf<ExportMatrixStep> = StepRole::kWhole;  // a second file
template <> inline constexpr StepRole kRoleOf<SerpentineStep> = StepRole::kSetting;
template <> inline constexpr StepRole kRoleOf<ScoreStep> = StepRole::kWhole;         // both, whole
template <> inline constexpr StepRole kRoleOf<ContactSheetStep> = StepRole::kWhole;  // every method
template <> inline constexpr StepRole kRoleOf<ResizeStep> = StepRole::kWhole;        // the picture
template <> inline constexpr StepRole kRoleOf<ScaleStep> = StepRole::kWhole;         // the canvas
// clang-format on

inline StepRole RoleOf(const Step& step) {
  return std::visit([](const auto& s) { return kRoleOf<std::decay_t<decltype(s)>>; }, step);
}

// Whether `steps` can run without holding their picture whole: a picture of
// a named file of a known format other than GIF and WebP first, one press of
// a method that renders in bands, one save to a format written a few rows at
// a time after it, and besides only settings and views.
bool IsStreamingRun(const std::vector<Step>& steps);

}  // namespace tramelle::cli
