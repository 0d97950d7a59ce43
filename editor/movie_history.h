#pragma once
// The editor's undo history: the current movie and the effects start movie after each change
// of this editing session. Renders overwrite fixed file names, so each movie that becomes
// current is kept under a session folder (a hard link, or a copy where linking fails) and the
// history hands those kept files back; a later render that rewrites the working file cannot
// take an earlier state away.
#include <QString>
#include <QUrl>

#include <vector>

namespace vf::editor {

class MovieHistory {
public:
    struct State {
        QUrl myurl;    // the kept file of the current movie
        QUrl demoUrl;  // the kept file of the effects start movie
    };

    // Keeps files under `folder` (made on first use, removed with everything in it on
    // destruction).
    explicit MovieHistory(QString folder);
    ~MovieHistory();
    MovieHistory(const MovieHistory&) = delete;
    MovieHistory& operator=(const MovieHistory&) = delete;

    // Records a new state after a change of the current movie.
    void record(const QUrl& myurl, const QUrl& demoUrl);

    // True when there is an earlier state to go back to.
    bool canUndo() const { return states_.size() > 1; }
    // Drops the latest state and returns the one before it (kept files). Call only when
    // canUndo().
    State undo();

    // The kept copy of the latest state's current movie (empty when nothing is recorded).
    QUrl currentKept() const { return states_.empty() ? QUrl() : states_.back().myurl; }
    size_t size() const { return states_.size(); }
    const QString& folder() const { return folder_; }

private:
    QUrl keep(const QUrl& url);
    QUrl keptFor(const QUrl& original) const;

    struct Entry {
        QUrl original;
        QUrl kept;
    };
    QString folder_;
    std::vector<State> states_;
    std::vector<Entry> kept_;
    int serial_ = 0;
};

}  // namespace vf::editor
