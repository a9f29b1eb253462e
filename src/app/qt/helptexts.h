// The window's English texts beyond the classic panel: tooltips, the Help
// pages and the version.
#pragma once

#include <QString>

namespace tramelle {

// The program's version, as --version prints it.
QString TramelleVersion();

// The tooltip of control `id`; for a command, what the method is called in
// the literature and what it does. Empty for an id without one.
QString ControlToolTip(int id);

// Command `id` as the literature names it, with the caption of its button
// beside it: "Bayer 8×8 — ディザリング, size 8". `size` is the typed matrix
// size, named for the methods that take it; 0 leaves it out.
QString MethodTitle(int id, int size = 0);

// A few lines on the method of command `id`: its name in the literature, how
// it picks thresholds and what it looks like. Falls back to the command's
// one-line description.
QString MethodExplanation(int id);

// Help pages, plain text.
QString MethodsHelpText();
QString KeyboardHelpText();
QString AboutText();

}  // namespace tramelle
