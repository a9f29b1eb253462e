#include "cli/step_roles.h"

#include "cli/option_table.h"
#include "picture/picture_file.h"
#include "picture/row_writer.h"

namespace tramelle::cli {

bool IsStreamingRun(const std::vector<Step>& steps) {
  const auto* picture = steps.empty() ? nullptr : std::get_if<PictureStep>(&steps.front());
  if (picture == nullptr) return false;
  // GIF and WebP are decoded whole: nothing to stream.
  const std::optional<PictureFormat> format = PictureFormatOfName(picture->path);
  if (!format || *format == PictureFormat::kGif || *format == PictureFormat::kWebp) return false;
  int renders = 0;
  int saves = 0;
  for (std::size_t i = 1; i < steps.size(); ++i) {
    const Step& step = steps[i];
    switch (StreamRoleOf(step)) {
      case StreamRole::kSetting:
      case StreamRole::kView:
        break;
      case StreamRole::kResize:
        // The source, before the render makes the canvas of it.
        if (renders > 0) return false;
        break;
      case StreamRole::kRender:
        if (++renders > 1 || saves > 0) return false;
        break;
      case StreamRole::kEnlarge:
        // The canvas, between the render and the save.
        if (renders == 0 || saves > 0) return false;
        break;
      case StreamRole::kSave:
        // A format written a few rows at a time; any other name is left to
        // the whole-picture save, which says what it makes of it.
        if (renders == 0 || ++saves > 1) return false;
        if (const std::optional<PictureFormat> format =
                SaveFormatOfName(std::get<SaveStep>(step).path);
            !format || !WritesInRows(*format))
          return false;
        break;
      case StreamRole::kPicture:
      case StreamRole::kNeedsWholePicture:
      case StreamRole::kByCommand:  // StreamRoleOf resolves a press
      case StreamRole::kNotAStep:
        return false;
    }
  }
  return renders == 1 && saves == 1;
}

}  // namespace tramelle::cli
