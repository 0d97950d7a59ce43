#pragma once
// The music library: the songs in the user's music folder (and the few that ship in the
// app's bundle), each read with FFmpeg for its title, artist, album, duration and cover art.
// Reading happens on a worker thread; what was read is kept per file (path, size, change
// time), so a second scan of an unchanged folder reads nothing again.
#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <vector>

namespace vf::platform {

struct MediaItem {
    QString title;        // the file's title tag, or its name without the extension
    QString artist;
    QString albumTitle;
    double playbackDuration = 0;  // seconds
    QImage artwork;               // the cover picture, or null
    QString filePath;
    // The song's file URL, or empty when the file has no sound that can be decoded (a
    // damaged or protected file): such a song is listed but cannot be picked.
    QUrl assetURL;
};

// Reads one file (blocking).
MediaItem readMediaItem(const QString& path);

class MusicLibrary {
public:
    // The user's music folder ($XDG_MUSIC_DIR, else ~/Music) and the bundle's "Music" folder.
    static QStringList defaultFolders();

    // The songs of `folders` (searched recursively), sorted by title then artist (blocking;
    // uses the cache).
    static std::vector<MediaItem> scan(const QStringList& folders);

    // Scans on a worker thread; `done` runs once on the Qt main thread.
    static void scanInBackground(const QStringList& folders, std::function<void(std::vector<MediaItem>)> done);
};

}  // namespace vf::platform
