#pragma once
// One running app per user: the first `videofilters` to start listens on a local socket named
// for the user (in $XDG_RUNTIME_DIR); a later start hands its movie (or only "come to the
// front") to that one and exits, so only one window edits.
//
// Each message is one line: the absolute path of a movie, or an empty line for "show the
// window". The running app answers "ok" once it has taken the line.
#include <QLocalServer>
#include <QObject>
#include <QString>

namespace vf::app {

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    // The socket's path for this user: $XDG_RUNTIME_DIR/videofilters.socket, or a per-user name
    // in the temporary folder when there is no runtime folder.
    static QString defaultSocketPath();

    explicit InstanceChannel(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);

    // Hands `movie` (an empty string: nothing, only show the window) to an app already
    // listening; true once it has taken it. Blocks up to a few seconds; any thread.
    bool handOff(const QString& movie) const;
    // Starts listening; false when another app already listens (or the socket can't be made).
    // A socket left behind by an app that ended without closing it is replaced.
    bool listen();

signals:
    // A later start's movie (absolute path), or empty for "show the window".
    void movieHandedOver(const QString& movie);

private:
    void readFrom(class QLocalSocket* socket);

    QString path_;
    QLocalServer server_;
};

}  // namespace vf::app
