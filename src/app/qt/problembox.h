// A refusal shown to the user: a warning box over `parent` with the
// status's English text, as plain text, for a file name shows as it is.
#pragma once

class QWidget;

namespace tramelle {

class Status;

void ShowProblem(QWidget* parent, const Status& status);

}  // namespace tramelle
