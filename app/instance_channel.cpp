#include "app/instance_channel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>

#include <unistd.h>

namespace vf::app {

namespace {

constexpr int kWaitMilliseconds = 5000;

}  // namespace

QString InstanceChannel::defaultSocketPath() {
    // The runtime folder is the user's alone (mode 0700), so only this user reaches the socket.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return runtime + QStringLiteral("/videofilters.socket");
    // Without one: a folder of the user's own in the temporary folder.
    const QString folder = QDir::tempPath() + QStringLiteral("/videofilters-%1").arg(::getuid());
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder + QStringLiteral("/videofilters.socket");
}

InstanceChannel::InstanceChannel(QString socketPath, QObject* parent) : QObject(parent), path_(std::move(socketPath)) {
    // No socket options: with them Qt makes the socket elsewhere and renames it into place,
    // over a running app's socket; without them a second listen fails while the first is there.
    // The folder keeps other users out.
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
            readFrom(socket);
        }
    });
}

void InstanceChannel::readFrom(QLocalSocket* socket) {
    while (socket->canReadLine()) {
        const QString line = QString::fromUtf8(socket->readLine()).chopped(1);
        socket->write("ok\n");
        socket->flush();
        emit movieHandedOver(line);
    }
    // A line longer than any path is not from this app: drop the connection.
    if (socket->bytesAvailable() > 64 * 1024) socket->abort();
}

bool InstanceChannel::handOff(const QString& movie) const {
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(kWaitMilliseconds)) return false;
    const QString line = movie.isEmpty() ? QString() : QFileInfo(movie).absoluteFilePath();
    socket.write(line.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(kWaitMilliseconds)) return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kWaitMilliseconds)) return false;
    }
    return socket.readLine().startsWith("ok");
}

bool InstanceChannel::listen() {
    const QFileInfo folder(QFileInfo(path_).absolutePath());
    if (folder.ownerId() != ::getuid()) return false;  // not the user's own folder: no channel
    if (server_.listen(path_)) return true;
    if (server_.serverError() != QAbstractSocket::AddressInUseError) return false;
    // Someone answers there: that app runs.
    QLocalSocket probe;
    probe.connectToServer(path_);
    if (probe.waitForConnected(1000)) return false;
    // Nobody does: the socket was left by an app that ended without closing it.
    QLocalServer::removeServer(path_);
    return server_.listen(path_);
}

}  // namespace vf::app
