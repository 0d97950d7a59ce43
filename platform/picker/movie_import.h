#pragma once
// Bringing a movie file from disk into the photo library: the picker's Import button and a
// movie dropped on the home screen or the picker take this one path. The copy runs off the
// main thread; the answer comes back on it.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "platform/photos/photo_library.h"

class QMimeData;
class QWidget;

namespace vf::platform {

// The local files a drag carries (none for text, remote addresses or folders).
QStringList draggedFiles(const QMimeData* data);

// Imported: the library's new entry; not: why (a sentence for the user).
using ImportCompletion = std::function<void(const photos::Result<photos::Asset>& imported)>;

// Copies `file` into `library` (the shared library when null) on a worker thread and calls
// `completion` on the main thread, unless `context` is gone by then. The worker keeps the
// library open until the copy has finished.
void importMovieFile(const QString& file, QObject* context, ImportCompletion completion,
                     std::shared_ptr<photos::PhotoLibrary> library = nullptr);

// Asks the user for a movie file to import (Import, Ctrl+O): a file dialog over `parent`
// unless a chooser is set (tests set one). An empty path: the user cancelled.
using MovieFileChooser = std::function<QString(QWidget* parent)>;
QString chooseMovieFile(QWidget* parent);
void setMovieFileChooser(MovieFileChooser chooser);

}  // namespace vf::platform
