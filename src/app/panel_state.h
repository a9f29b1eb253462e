// The control panel as plain data, for the command-line tool and the tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/controls.h"

namespace tramelle {

class PanelState final : public Controls {
 public:
  // As right after start-up: every box "2", preset 0, radio 7002 on.
  PanelState();

  std::u16string BoxText(int box_id) const override;
  void SetBoxText(int box_id, std::u16string_view text) override;
  bool IsGreenEmphasisOn() const override { return green_emphasis_on_; }
  int SelectedPreset() const override { return selected_preset_; }
  void RequestRepaint() override { ++repaint_requests_; }
  void ShowDialogText(std::u16string_view text) override { dialog_texts_.emplace_back(text); }

  void SetGreenEmphasisOn(bool on) { green_emphasis_on_ = on; }
  // Moves the selection without a notification; 0..4.
  void SelectPreset(int index) { selected_preset_ = index; }

  int repaint_requests() const { return repaint_requests_; }
  const std::vector<std::u16string>& dialog_texts() const { return dialog_texts_; }

 private:
  std::map<int, std::u16string> boxes_;
  bool green_emphasis_on_ = true;
  int selected_preset_ = 0;
  int repaint_requests_ = 0;
  std::vector<std::u16string> dialog_texts_;
};

}  // namespace tramelle
