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
#include <QTimer>

#include <memory>

namespace vf::result::test {

class CannedHttpServer : public QObject {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        bool announceLength = true;  // false: the body ends when the connection closes
        bool silent = false;         // never answers (the connection stays open)
        QByteArray extraHeaders = {};  // more header lines, each ending in "\r\n"
        bool chunked = false;        // the body in chunks of 7 bytes
        // The head never ends: header lines follow one another, one every `headLineEveryMs`
        // (0: as fast as the connection takes them).
        bool endlessHead = false;
        int headLineEveryMs = 0;
    };

    CannedHttpServer() {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                sockets_ << socket;
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
                connect(socket, &QTcpSocket::disconnected, this, [this] { ++closed_; });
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
    // Connections that have ended (closed by either side).
    int closedConnections() const { return closed_; }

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
                          "Content-Type: application/json\r\nConnection: close\r\n" + reply_.extraHeaders;
        if (reply_.endlessHead) return sendEndlessHead(socket, head);
        QByteArray body = reply_.body;
        if (reply_.chunked) {
            head += "Transfer-Encoding: chunked\r\n";
            body.clear();
            for (qsizetype at = 0; at < reply_.body.size(); at += 7) {
                const QByteArray piece = reply_.body.mid(at, 7);
                body += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
            }
            body += "0\r\n\r\n";
        } else if (reply_.announceLength) {
            head += "Content-Length: " + QByteArray::number(reply_.body.size()) + "\r\n";
        }
        socket->write(head + "\r\n" + body);
        socket->disconnectFromHost();  // after the queued bytes are written
    }

    void sendEndlessHead(QTcpSocket* socket, const QByteArray& head) {
        socket->write(head);
        QPointer<QTcpSocket> guard(socket);
        auto line = std::make_shared<int>(0);
        if (reply_.headLineEveryMs > 0) {
            auto* timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [socket, line] {
                socket->write("X-Filler-" + QByteArray::number((*line)++) + ": more\r\n");
            });
            timer->start(reply_.headLineEveryMs);
            return;
        }
        // Keeps a little over 64 KB queued: more follows as it is taken.
        const auto top = [guard, line] {
            if (!guard || guard->state() != QAbstractSocket::ConnectedState) return;
            while (guard->bytesToWrite() < 64 * 1024)
                guard->write("X-Filler-" + QByteArray::number((*line)++) + ": " + QByteArray(40, 'x') + "\r\n");
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, top);
        top();
    }

    QTcpServer server_;
    QList<QPointer<QTcpSocket>> sockets_;
    QHash<QTcpSocket*, QByteArray> pending_;
    Reply reply_;
    QStringList requests_;
    int closed_ = 0;
};

}  // namespace vf::result::test
