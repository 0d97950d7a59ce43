#pragma once
// One request to the remote rating switch: a plain HTTP/1.1 GET on a socket of its own, whose
// reply is read as it arrives on the main thread's event loop, so a slow or silent server
// never holds up a screen. Whatever the server sends, the request holds at most
// kMaxRatingHeaderBytes of reply head and kMaxRatingReplyBytes of body; past either, at its
// time limit, or on a redirect (which is never followed: the switch answers from its own
// address or not at all) it fails and the connection is closed at once.
// Destroying the object aborts the request; its completion then never runs.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QTcpSocket;
class QTimer;

namespace vf::result {

// The largest reply body the switch may send (its list has one short entry per app).
constexpr qint64 kMaxRatingReplyBytes = 64 * 1024;
// The largest reply head (status line and header lines) it may send.
constexpr qint64 kMaxRatingHeaderBytes = 16 * 1024;
constexpr std::chrono::milliseconds kRatingRequestTimeout{10000};

class RatingSwitchRequest : public QObject {
    Q_OBJECT
public:
    // The body of a whole reply, or nothing when the request failed, timed out or was refused.
    using Completion = std::function<void(std::optional<QByteArray> body)>;

    explicit RatingSwitchRequest(QObject* parent = nullptr);
    ~RatingSwitchRequest() override;

    // Starts the GET (main thread); `done` runs once, on the main thread, later.
    void start(const QUrl& url, Completion done, std::chrono::milliseconds timeout = kRatingRequestTimeout);
    bool isRunning() const { return !socket_.isNull(); }

private:
    void sendRequest();
    void readAvailable();
    void connectionClosed();
    // Reads the head from `head_`; false when the reply is refused (finish() was called).
    bool takeHead(qsizetype end);
    // Adds body bytes (decoding chunks); false when the reply ended or was refused.
    bool takeBody(const QByteArray& bytes);
    void finish(std::optional<QByteArray> body);
    void closeSocket();

    QPointer<QTcpSocket> socket_;
    QTimer* deadline_ = nullptr;
    QUrl url_;
    Completion done_;
    bool inBody_ = false;
    QByteArray head_;
    int status_ = 0;
    qint64 contentLength_ = -1;  // -1: the body ends when the connection closes
    bool chunked_ = false;
    QByteArray chunkBuffer_;    // chunked bytes not decoded yet
    qint64 chunkLeft_ = 0;      // bytes of the current chunk still to come
    bool chunksEnded_ = false;
    QByteArray body_;
};

}  // namespace vf::result
