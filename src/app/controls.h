// What the core needs of the control panel. The window implements it with
// real widgets; the command-line tool and the tests with plain data.
#pragma once

#include <string>
#include <string_view>

namespace tramelle {

class Controls {
 public:
  virtual ~Controls() = default;

  // The whole text of number box 4000..4003; the core reads only its first 30
  // characters.
  virtual std::u16string BoxText(int box_id) const = 0;
  virtual void SetBoxText(int box_id, std::u16string_view text) = 0;
  // Whether radio button 7002 ("白黒変換緑強調") is on.
  virtual bool IsGreenEmphasisOn() const = 0;
  // Index 0..4 of the item selected in the preset list.
  virtual int SelectedPreset() const = 0;
  // The canvas changed: the whole client area is to be painted again.
  virtual void RequestRepaint() = 0;
  // Opens the modal text dialog holding `text` and returns when it closes.
  virtual void ShowDialogText(std::u16string_view text) = 0;
};

}  // namespace tramelle
