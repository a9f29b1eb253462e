// Replacing a file without ever leaving it half written.
#pragma once

#include <functional>
#include <string>

#include "base/status.h"

namespace tramelle {

class ByteSink;

// Runs `write` on a temporary file in the folder of `path` and, when it
// succeeds and everything reached the disk (what `write` leaves in the sink
// is flushed here), puts the new file in place of `path`. On any failure the
// temporary is removed and `path` is left as it was. The new file keeps the
// permissions of the one it replaces. A refusal is the reason alone.
[[nodiscard]] Status WriteFileSafely(const std::string& path,
                                     const std::function<Status(ByteSink&)>& write);

// Makes SIGINT, SIGTERM and SIGHUP remove a temporary that is being written
// before the process ends as the signal would have ended it.
void RemoveTemporaryOnInterrupt();

}  // namespace tramelle
