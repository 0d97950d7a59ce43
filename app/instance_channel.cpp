#include "app/instance_channel.h"

#include "app/handoff_message.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>

#include <cerrno>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace vf::app {

namespace {

constexpr int kWaitMilliseconds = 5000;

// True when `path` is nothing, or a socket of this user's (not a link to one).
bool socketIsOwn(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return errno == ENOENT;
    return S_ISSOCK(st.st_mode) && st.st_uid == ::getuid();
}

QString folderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

}  // namespace

bool InstanceChannel::isPrivateFolder(const QString& folder) {
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 07777) == 0700;
}

QString InstanceChannel::defaultSocketPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return runtime + QStringLiteral("/videofilters.socket");
    // Without one: a folder of the user's own in the temporary folder. A folder already there
    // is left as it is; if it is not this user's, closed to others, there is no channel.
    const QString folder = QDir::tempPath() + QStringLiteral("/videofilters-%1").arg(::getuid());
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    return folder + QStringLiteral("/videofilters.socket");
}

InstanceChannel::InstanceChannel(QString socketPath, QObject* parent) : QObject(parent), path_(std::move(socketPath)) {
    // No socket options: with them Qt makes the socket elsewhere and renames it into place,
    // over a running app's socket; without them a second listen fails while the first is there.
    // The folder keeps other users out.
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            auto parser = std::make_shared<HandOffParser>();
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket, parser] {
                for (const HandOffParser::Message& m : parser->feed(socket->readAll())) {
                    socket->write(m.accepted ? "ok\n" : "refused\n");
                    socket->flush();
                    if (m.accepted) emit movieHandedOver(m.movie);
                }
                // More than any path without its end is not from this app: the connection goes.
                if (parser->failed()) socket->abort();
            });
            if (socket->bytesAvailable() > 0) emit socket->readyRead();
        }
    });
}

bool InstanceChannel::isUsable() const { return isPrivateFolder(folderOf(path_)); }

bool InstanceChannel::handOff(const QString& movie) const {
    // Only to a socket in the user's own closed folder, made by the user: anyone else's
    // would receive the movie's path.
    if (!isUsable() || !socketIsOwn(path_)) return false;
    const std::optional<QByteArray> message =
        encodeHandOffMessage(movie.isEmpty() ? QString() : QFileInfo(movie).absoluteFilePath());
    if (!message) return false;
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(kWaitMilliseconds)) return false;
    socket.write(*message);
    if (!socket.waitForBytesWritten(kWaitMilliseconds)) return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kWaitMilliseconds)) return false;
    }
    return socket.readLine() == "ok\n";
}

bool InstanceChannel::listen() {
    if (!isUsable()) return false;  // not the user's own closed folder: no channel
    if (server_.listen(path_)) return true;
    if (server_.serverError() != QAbstractSocket::AddressInUseError) return false;
    if (!socketIsOwn(path_)) return false;  // someone else's file: never touched
    // Someone answers there: that app runs.
    QLocalSocket probe;
    probe.connectToServer(path_);
    if (probe.waitForConnected(1000)) return false;
    // Nobody does: the socket was left by an app that ended without closing it.
    QLocalServer::removeServer(path_);
    return server_.listen(path_);
}

}  // namespace vf::app
