#pragma once
// The movies the user finished: each movie that reached the result screen is kept in the
// Documents folder "My Videos" under a name of its own that carries the date it was finished
// ("Video 2026-12-18 at 07.05.31.mov"), and My Videos lists that folder and nothing else. The
// editor's working files (fixed names, rewritten by every render of their kind) are never
// shown there, and a kept movie is never written again: it is a second name for the finished
// file (renders replace their outputs by renaming a new file over them, so the kept name keeps
// this version), made read-only.
#include <QDateTime>
#include <QString>
#include <QUrl>

namespace vf::result {

// Documents "My Videos" (created on first use; empty when it cannot be).
QString finishedMoviesDirectory();

// Keeps `movie` as a finished movie and returns the kept file. A movie already kept (the same
// file, or the same movie finished again with no new edit) gives its kept file back. When it
// cannot be kept, `movie` itself comes back and the reason is logged.
QUrl keepFinishedMovie(const QUrl& movie, const QDateTime& finishedAt = QDateTime::currentDateTime());

// The file name a movie finished at `when` gets: "Video <date> at <time>.<suffix>".
QString finishedMovieName(const QDateTime& when, const QString& suffix);

}  // namespace vf::result
