#include "editor/movie_history.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include "platform/log.h"

namespace vf::editor {

MovieHistory::MovieHistory(QString folder) : folder_(std::move(folder)) {}

MovieHistory::~MovieHistory() {
    if (!folder_.isEmpty()) QDir(folder_).removeRecursively();
}

QUrl MovieHistory::keptFor(const QUrl& original) const {
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
        if (it->original == original || it->kept == original) return it->kept;
    }
    return {};
}

QUrl MovieHistory::keep(const QUrl& url) {
    if (!url.isLocalFile() || folder_.isEmpty()) return url;
    const QString source = url.toLocalFile();
    // A kept file never changes: handing it back needs no new copy.
    if (QFileInfo(source).absolutePath() == QDir(folder_).absolutePath()) return url;
    if (!QFileInfo::exists(source) || !QDir().mkpath(folder_)) return url;
    const QString target =
        QDir(folder_).filePath(QStringLiteral("%1-%2").arg(++serial_).arg(QFileInfo(source).fileName()));
    // Renders replace their output by renaming a new file over it, so a second name for the
    // same file keeps this version; a copy where the folders are on different disks.
    if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0 &&
        !QFile::copy(source, target)) {
        platform::log("Could not keep %@ for undo", source);
        return url;
    }
    const QUrl keptUrl = QUrl::fromLocalFile(target);
    kept_.push_back({url, keptUrl});
    return keptUrl;
}

void MovieHistory::record(const QUrl& myurl, const QUrl& demoUrl) {
    State state;
    state.myurl = keep(myurl);
    if (demoUrl == myurl) {
        state.demoUrl = state.myurl;
    } else {
        const QUrl earlier = keptFor(demoUrl);
        state.demoUrl = earlier.isEmpty() ? keep(demoUrl) : earlier;
    }
    states_.push_back(state);
}

MovieHistory::State MovieHistory::undo() {
    if (states_.size() > 1) states_.pop_back();
    return states_.back();
}

}  // namespace vf::editor
