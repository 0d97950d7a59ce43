/*
 * Brings movie files in from outside: it picks the usable files out of a drag, asks for one with a
 * dialog or a replacement chooser, and copies a file into the library on a worker thread. The
 * result is delivered on the main thread.
 */
#include "platform/picker/movie_import.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include "platform/bundle.h"
#include "platform/dispatch.h"
#include "platform/picker/shared_photo_library.h"

namespace vf::platform {

// Keeps the order of the drag and leaves out web addresses, folders and files that do not exist.
// Null data gives an empty list.
QStringList draggedFiles(const QMimeData* data) {
    QStringList files;
    if (!data || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        const QFileInfo info(url.toLocalFile());
        if (info.isFile()) files.append(info.absoluteFilePath());
    }
    return files;
}

void importMovieFile(const QString& file, QObject* context, ImportCompletion completion,
                     std::shared_ptr<photos::PhotoLibrary> library) {
    QPointer<QObject> alive(context);
    // Both failure and success go through here, so the completion runs later from the main queue,
    // not inside importMovieFile. It is moved out on use, so answer may be called once only.
    auto answer = [alive, completion = std::move(completion)](photos::Result<photos::Asset> imported) mutable {
        dispatchAsyncMain([alive, completion = std::move(completion), imported = std::move(imported)] {
            if (alive && completion) completion(imported);
        });
    };
    if (!library) {
        QString why;
        library = sharedPhotoLibrary(&why);
        if (!library) {
            answer(photos::Error{photos::Error::Code::LibraryUnavailable, why.toStdString()});
            return;
        }
    }
    const std::filesystem::path path = file.toStdString();
    dispatchAsyncGlobal(QueuePriority::High,
                        [library = std::move(library), path, answer = std::move(answer)]() mutable {
                            auto imported = library->importMovie(path);
                            library.reset();  // the last holder closes it here, off the main thread
                            answer(std::move(imported));
                        });
}

}  // namespace vf::platform

namespace vf::platform {
namespace {
// Created on first use and empty until set; an empty chooser means the file dialog.
MovieFileChooser& movieFileChooser() {
    static MovieFileChooser chooser;
    return chooser;
}
}  // namespace

QString chooseMovieFile(QWidget* parent) {
    if (movieFileChooser()) return movieFileChooser()(parent);
    // A cancelled dialog gives an empty string, which importAction takes as nothing to import.
    return QFileDialog::getOpenFileName(parent, localizedString(QStringLiteral("Import a Movie")),
                                        QStandardPaths::writableLocation(QStandardPaths::MoviesLocation),
                                        QStringLiteral("Movies (*.mov *.mp4 *.m4v *.mkv *.avi *.webm *.3gp);;All files (*)"));
}

void setMovieFileChooser(MovieFileChooser chooser) { movieFileChooser() = std::move(chooser); }

}  // namespace vf::platform
