#pragma once
// The app's folders, under the user's XDG locations, created (owner-only) on first use:
//   Documents   $XDG_DATA_HOME/videofilters/Documents
//   Caches      $XDG_CACHE_HOME/videofilters/Caches
//   temporary   $XDG_CACHE_HOME/videofilters/tmp   (on disk: movies are too big for the
//               memory-backed runtime folder)
//   app data    $XDG_DATA_HOME/videofilters         (log, photo library)
// Each returns an empty string when the folder cannot be created.
#include <QString>

namespace vf::platform {

QString appDataDirectory();
QString documentsDirectory();
QString cachesDirectory();
QString temporaryDirectory();

// `name` inside the folder, or an empty string when the folder is unavailable.
QString documentsPath(const QString& name);
QString cachesPath(const QString& name);
QString temporaryPath(const QString& name);

}  // namespace vf::platform
