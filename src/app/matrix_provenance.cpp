/*
 * Decides from the program's record whether the matrix store still matches the canvas. The
 * thresholds are judged by the canvas's command alone; the ranks also need the history of actions,
 * because preset events rebuild them.
 */
#include "app/matrix_provenance.h"

#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/control_ids.h"

namespace tramelle {

bool StoreThresholdsMadeCanvas(const Program& program) {
  const CommandRow* row = FindCommand(program.CanvasCommand);
  return row != nullptr && row->writes_matrix_store;
}

bool StoreRanksMadeCanvas(const Program& program) {
  if (!StoreThresholdsMadeCanvas(program)) return false;
  const int id = program.CanvasCommand;
  if (id == kRandomMatrixCommand) return false;
  // Every preset notification rebuilds the Bayer ranks at the store's width.
  if (id == kOrderedDitherCommand || id == kMonochromeDitherCommand) return true;
  const std::vector<ActionRecord::Action>& actions = program.Actions.actions();
  // Walks back from the newest action; whichever comes first decides. After cluster4 and then a
  // list event the ranks are stale, and pressing cluster4 again makes them valid. Presses of other
  // commands are passed over.
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    if (it->kind == ActionRecord::Kind::kPress && it->id == id) return true;
    if (it->kind == ActionRecord::Kind::kPreset || it->kind == ActionRecord::Kind::kListEvent)
      return false;
  }
  return false;
}

Status CheckStoreThresholdsMadeCanvas(const Program& program) {
  if (StoreThresholdsMadeCanvas(program)) return Status::Ok();
  const CommandRow* row = FindCommand(program.CanvasCommand);
  // No row means that CanvasCommand names no command of the table, so there is no method name to
  // quote.
  if (row == nullptr) {
    return Status::Error(
        "no threshold matrix has made the canvas yet: press a method of the matrix store "
        "(ordered, mono, cluster4, cluster8, ...) first");
  }
  return Status::Error("the canvas was made by " + std::string(row->cli_name) +
                       ", which uses no threshold matrix of the store: press a method of the "
                       "matrix store (ordered, mono, cluster4, cluster8, ...) first");
}

}  // namespace tramelle
