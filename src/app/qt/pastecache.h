// Where pasted pictures are kept: a PNG of each in a private folder of the
// user's cache, `$XDG_CACHE_HOME/tramelle/pasted` (or `~/.cache/...`), so
// that the command line the window copies can read the picture again.
//
// Pasted pictures are often private screenshots: the folder is made 0700
// and every file in it 0600, whatever the umask. The folder is bounded:
// after each paste it keeps the newest pictures up to a count and a total
// size, and the picture just kept whatever its size.
#pragma once

#include <QString>
#include <cstdint>

#include "base/status_or.h"
#include "surface/surface.h"

namespace tramelle {

struct PasteCacheLimits {
  int files = 20;
  std::int64_t bytes = std::int64_t{500} << 20;
};

// The folder, whether or not it exists yet.
QString PasteCacheFolder();

// Writes `picture` to the folder, named by its content so that pasting the
// same picture again reuses the name, then prunes the folder. Returns the
// file's path. A refusal says `cannot keep the pasted picture: REASON`.
StatusOr<QString> KeepPastedPicture(const Surface& picture, const PasteCacheLimits& limits = {});

// Removes the oldest pasted pictures (files `pasted-*.png`) of `folder`
// beyond `limits`, never `keep`; other files and links are left alone, and
// the pictures that stay are made 0600.
void PrunePasteCache(const QString& folder, const QString& keep,
                     const PasteCacheLimits& limits = {});

}  // namespace tramelle
