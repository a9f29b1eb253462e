/*
 * Moves level counts between the panel's text boxes and the program. Reads go through ReadBox,
 * which cuts the text, then through parsing and a range check. A preset goes the other way, as
 * decimal text.
 */
#include "app/level_boxes.h"

#include <array>
#include <string_view>

#include "app/control_ids.h"
#include "base/utf.h"
#include "matrix/number_field.h"
#include "matrix/presets.h"
#include "matrix/quantizer.h"

namespace tramelle {
namespace {

struct LevelBox {
  int id;
  // A pointer to member, so that one loop can fill red, green and blue from the table.
  int ChannelCounts::*count;
  std::string_view english;
  std::string_view japanese;
};

constexpr std::array<LevelBox, 3> kLevelBoxes = {{
    {kRedLevelBox, &ChannelCounts::red, "red", "赤(RED)"},
    {kGreenLevelBox, &ChannelCounts::green, "green", "緑(GREEN)"},
    {kBlueLevelBox, &ChannelCounts::blue, "blue", "青(BLUE)"},
}};

// Builds the refusal in English and Japanese; the text quoted is the one already cut by ReadBox,
// the same that was parsed.
Status RefuseLevelCount(const LevelBox& box, const std::u16string& text) {
  const std::string shown = ToUtf8(text);
  return Status::Refused(std::string(box.english) + " level count box (" + std::to_string(box.id) +
                             ") holds \"" + shown +
                             "\": a level count must be a whole number from 2 to 256",
                         std::string(box.japanese) + "の階調「" + shown +
                             "」は使えません。階調は2～256の整数で指定してください。");
}

// Digits and a minus sign are ASCII, so each char widens to one UTF-16 unit unchanged.
std::u16string DecimalText(int value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

std::u16string ReadBox(const Controls& controls, int box_id) {
  std::u16string text = controls.BoxText(box_id);
  if (text.size() > static_cast<std::size_t>(kBoxReadLimit)) text.resize(kBoxReadLimit);
  return text;
}

Status ReadLevelCounts(const Controls& controls, ChannelCounts& counts) {
  // Filled in place of counts, so that a bad blue box does not leave new red and green values
  // behind.
  ChannelCounts read = counts;
  for (const LevelBox& box : kLevelBoxes) {
    const std::u16string text = ReadBox(controls, box.id);
    const int value = ParseNumberField(text);
    if (!IsValidLevelCount(value)) return RefuseLevelCount(box, text);
    read.*box.count = value;
  }
  counts = read;
  return Status::Ok();
}

Status CheckLevelBoxes(const Controls& controls) {
  ChannelCounts scratch;
  return ReadLevelCounts(controls, scratch);
}

void ApplyColourPreset(Controls& controls) {
  const int index = controls.SelectedPreset();
  // An index outside the table, such as -1, leaves the boxes as they are.
  if (index < 0 || index >= static_cast<int>(kColourPresets.size())) return;
  const ColourPreset& preset = kColourPresets[static_cast<std::size_t>(index)];
  controls.SetBoxText(kRedLevelBox, DecimalText(preset.red));
  controls.SetBoxText(kGreenLevelBox, DecimalText(preset.green));
  controls.SetBoxText(kBlueLevelBox, DecimalText(preset.blue));
}

}  // namespace tramelle
