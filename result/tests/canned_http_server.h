#pragma once
// A tiny HTTP server on the loopback interface for the rating tests: it answers every request
// with one canned reply (or never answers) and records the request lines it received.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

namespace vf::result::test {

class CannedHttpServer : public QObject {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        bool announceLength = true;  // false: the body ends when the connection closes
        bool silent = false;         // never answers (the connection stays open)
    };

    CannedHttpServer() {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                sockets_ << socket;
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
            }
        });
    }

    bool listen() { return server_.listen(QHostAddress::LocalHost, 0); }
    bool isListening() const { return server_.isListening(); }
    // What the "ratingApiHost" setting holds to reach this server.
    QString hostSetting() const { return QStringLiteral("127.0.0.1:%1").arg(server_.serverPort()); }
    void setReply(Reply reply) { reply_ = std::move(reply); }
    const Reply& reply() const { return reply_; }
    const QStringList& requestLines() const { return requests_; }

private:
    void readRequest(QTcpSocket* socket) {
        QByteArray& pending = pending_[socket];
        pending += socket->readAll();
        const qsizetype end = pending.indexOf("\r\n\r\n");
        if (end < 0) return;
        requests_ << QString::fromLatin1(pending.left(pending.indexOf("\r\n")));
        pending.clear();
        if (reply_.silent) return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply_.status) + " Canned\r\n"
                          "Content-Type: application/json\r\nConnection: close\r\n";
        if (reply_.announceLength) head += "Content-Length: " + QByteArray::number(reply_.body.size()) + "\r\n";
        socket->write(head + "\r\n" + reply_.body);
        socket->disconnectFromHost();  // after the queued bytes are written
    }

    QTcpServer server_;
    QList<QPointer<QTcpSocket>> sockets_;
    QHash<QTcpSocket*, QByteArray> pending_;
    Reply reply_;
    QStringList requests_;
};

}  // namespace vf::result::test
