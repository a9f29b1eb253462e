// Replacing a file without ever leaving it half written.
#pragma once

#include <sys/types.h>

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
// does not exist yet, and refuses a file the user may not write. A link on
// the way (the file or one of its folders) that lies in a sticky folder
// anyone may write (as /tmp) and belongs neither to the user nor to the
// folder's owner is not followed, as the system's protection of such links
// (fs.protected_symlinks) refuses it, whether that is on or not. The new file keeps the permissions
// (without set-user or set-group ids), owner and group of the one it replaces, as far as the user
// may give them. A refusal is the reason alone.
[[nodiscard]] Status WriteFileSafely(const std::string& path,
                                     const std::function<Status(ByteSink&)>& write);

// The first folder along `folder` (itself included) that is a symbolic link
// to nothing, or empty when there is none.
std::string DanglingLinkAlong(const std::string& folder);

namespace detail {

// Whether `user` may follow a link owned by `link_owner` that lies in a
// folder of `folder_mode` owned by `folder_owner`, by the rule of the
// system's protected_symlinks: not in a sticky folder anyone may write,
// unless the link is the user's or the folder owner's.
bool MayFollowLink(uid_t link_owner, mode_t folder_mode, uid_t folder_owner, uid_t user);

enum class TemporaryKind { kUnnamed, kNamed };

// WriteFileSafely through a file without a name (where the file system has
// them, else through a named one, as there), or through a named one.
[[nodiscard]] Status WriteFileSafely(const std::string& path,
                                     const std::function<Status(ByteSink&)>& write,
                                     TemporaryKind kind);

}  // namespace detail

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null, the
// other way round from its use (standard input for writing, the others for
// reading), so that a file the process opens later cannot take its number
// and receive what is meant for that stream, while using the stream still
// fails as it would closed. Called first thing in main.
void OpenStandardDescriptors();

// Makes SIGINT, SIGTERM and SIGHUP remove a named temporary that is being
// written before the process ends as the signal would have ended it. A
// signal ignored at start stays ignored.
void RemoveTemporaryOnInterrupt();

}  // namespace tramelle
