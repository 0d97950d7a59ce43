#include "app/instance_channel.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

#include <unistd.h>

namespace vf::app {

namespace {

constexpr int kWaitMilliseconds = 5000;

}  // namespace

QString InstanceChannel::defaultSocketPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return runtime + QStringLiteral("/videofilters.socket");
    return QDir::tempPath() + QStringLiteral("/videofilters-%1.socket").arg(::getuid());
}

InstanceChannel::InstanceChannel(QString socketPath, QObject* parent) : QObject(parent), path_(std::move(socketPath)) {
    // Only this user may talk to the running app.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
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
