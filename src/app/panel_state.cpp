/*
 * Stores the panel's box texts by id.
 */
#include "app/panel_state.h"

#include "app/control_ids.h"

namespace tramelle {

PanelState::PanelState() {
  for (int id : {kRedLevelBox, kGreenLevelBox, kBlueLevelBox, kMatrixSizeBox})
    boxes_.insert_or_assign(id, std::u16string{u'2'});
}

std::u16string PanelState::BoxText(int box_id) const {
  // Uses find because operator[] would add the missing box, which a const method cannot do.
  auto it = boxes_.find(box_id);
  return it == boxes_.end() ? std::u16string() : it->second;
}

void PanelState::SetBoxText(int box_id, std::u16string_view text) {
  boxes_[box_id] = std::u16string(text);
}

}  // namespace tramelle
