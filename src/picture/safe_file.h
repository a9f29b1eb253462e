// Replacing a file without ever leaving it half written.
#pragma once

#include <functional>
#include <string>

#include "base/status.h"

namespace tramelle {

class ByteSink;

// Runs `write` on a new file in the folder of `path` and, when it succeeds
// and everything reached the disk (what `write` leaves in the sink is
// flushed here), puts the new file in place of `path`. The new file has no
// name until then (on file systems that allow that), so that it cannot
// outlive the process. On any failure `path` is left as it was. Like a
// shell redirection, a save follows symbolic links, also to a file that
// does not exist yet, and refuses a file the user may not write. The new
// file keeps the permissions (without set-user or set-group ids), owner
// and group of the one it replaces, as far as the user may give them. A
// refusal is the reason alone.
[[nodiscard]] Status WriteFileSafely(const std::string& path,
                                     const std::function<Status(ByteSink&)>& write);

namespace detail {

enum class TemporaryKind { kUnnamed, kNamed };

// WriteFileSafely through a file without a name (where the file system has
// them, else through a named one, as there), or through a named one.
[[nodiscard]] Status WriteFileSafely(const std::string& path,
                                     const std::function<Status(ByteSink&)>& write,
                                     TemporaryKind kind);

}  // namespace detail

// Makes SIGINT, SIGTERM and SIGHUP remove a named temporary that is being
// written before the process ends as the signal would have ended it. A
// signal ignored at start stays ignored.
void RemoveTemporaryOnInterrupt();

}  // namespace tramelle
