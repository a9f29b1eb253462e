// The labels of the classic panel's buttons, by command, for front ends that
// list the commands beside the panel's names for them.
#pragma once

#include <string_view>

namespace tramelle {

// The UTF-8 label of the panel button that presses `command_id`, or empty
// for a command the panel has no button for.
std::string_view PanelLabel(int command_id);

}  // namespace tramelle
