#include "cli/step_roles.h"

#include <algorithm>
#include <array>
#include <utility>

#include "app/band_commands.h"
#include "picture/picture_file.h"

namespace tramelle::cli {
namespace {

constexpr auto kStepRoles = std::to_array<std::pair<StepKind, StepRole>>({
    {StepKind::kPicture, StepRole::kPicture},
    {StepKind::kBoxText, StepRole::kSetting},
    {StepKind::kPreset, StepRole::kSetting},
    {StepKind::kListEvent, StepRole::kSetting},
    {StepKind::kWeights, StepRole::kSetting},
    {StepKind::kPress, StepRole::kPress},
    {StepKind::kRightClick, StepRole::kWhole},  // whitens the whole canvas
    {StepKind::kSave, StepRole::kSave},
    {StepKind::kMatrixFile, StepRole::kSetting},
    {StepKind::kLight, StepRole::kSetting},
    {StepKind::kExplain, StepRole::kWhole},       // reads the picture and canvas at a pixel
    {StepKind::kExportMatrix, StepRole::kWhole},  // a second file beside the streamed one
    {StepKind::kSerpentine, StepRole::kSetting},
    {StepKind::kScore, StepRole::kWhole},         // compares the whole picture and canvas
    {StepKind::kContactSheet, StepRole::kWhole},  // renders the whole picture by every method
});

// A file whose name says a format written a few rows at a time.
bool IsStreamedSave(const Step& save) { return SaveFormatOfName(save.path).has_value(); }

// A file whose name says a format that is read.
bool IsStreamedPicture(const Step& picture) {
  return PictureFormatOfName(picture.path).has_value();
}

}  // namespace

StepRole RoleOf(StepKind kind) {
  const auto* row = std::ranges::find(kStepRoles, kind, &std::pair<StepKind, StepRole>::first);
  return row == kStepRoles.end() ? StepRole::kWhole : row->second;
}

bool IsStreamingRun(const std::vector<Step>& steps) {
  if (steps.empty() || RoleOf(steps.front().kind) != StepRole::kPicture ||
      !IsStreamedPicture(steps.front()))
    return false;
  int renders = 0;
  int saves = 0;
  for (std::size_t i = 1; i < steps.size(); ++i) {
    const Step& step = steps[i];
    switch (RoleOf(step.kind)) {
      case StepRole::kSetting:
        break;
      case StepRole::kPress:
        switch (KindOfPress(step.id)) {
          case PressKind::kRendersInBands:
            if (++renders > 1 || saves > 0) return false;
            break;
          case PressKind::kView:
            break;
          case PressKind::kOther:
            return false;
        }
        break;
      case StepRole::kSave:
        if (renders == 0 || ++saves > 1 || !IsStreamedSave(step)) return false;
        break;
      case StepRole::kPicture:
      case StepRole::kWhole:
        return false;
    }
  }
  return renders == 1 && saves == 1;
}

}  // namespace tramelle::cli
