#pragma once
// One running app per user: the first `videofilters` to start listens on a local socket named
// for the user, in a folder that is the user's alone ($XDG_RUNTIME_DIR, or a folder of the
// user's own in the temporary folder); a later start hands its movie (or only "come to the
// front") to that one and exits, so only one window edits. The messages are those of
// handoff_message.h.
//
// The socket's folder must belong to the user and be closed to everyone else (mode 0700), and
// the socket to the user too: otherwise another user could have made it first and would
// receive every movie opened. Without such a folder there is no channel at all, and each
// start runs as an app of its own.
#include <QLocalServer>
#include <QObject>
#include <QString>

namespace vf::app {

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    // The socket's path for this user: $XDG_RUNTIME_DIR/videofilters.socket, or
    // "<temporary folder>/videofilters-<uid>/videofilters.socket" (the folder made, mode 0700,
    // when there is none yet) when there is no runtime folder.
    static QString defaultSocketPath();
    // True when `folder` is a folder (not a link to one) of this user's with mode 0700.
    static bool isPrivateFolder(const QString& folder);

    explicit InstanceChannel(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);

    // Whether the socket's folder is private (see above): without it, no hand-off and no listening.
    bool isUsable() const;
    // Hands `movie` (an empty string: nothing, only show the window) to an app already
    // listening; true once it has taken it. Blocks up to a few seconds; any thread.
    bool handOff(const QString& movie) const;
    // Starts listening; false when another app already listens, the folder is not private or
    // the socket can't be made. A socket left behind by an app that ended without closing it
    // is replaced.
    bool listen();
    // Stops listening and removes the socket, so a later start listens at once.
    void close() { server_.close(); }

signals:
    // A later start's movie (absolute path), or empty for "show the window".
    void movieHandedOver(const QString& movie);

private:
    QString path_;
    QLocalServer server_;
};

}  // namespace vf::app
