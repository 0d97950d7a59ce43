#include "result/rating_switch_request.h"

#include <QTcpSocket>
#include <QTimer>

namespace vf::result {
namespace {

// A chunk size line ("1a3;extension") or -1 when it is not one.
qint64 chunkSize(const QByteArray& line) {
    const qsizetype end = line.indexOf(';');
    bool ok = false;
    const QByteArray digits = (end < 0 ? line : line.left(end)).trimmed();
    const qint64 size = digits.size() <= 8 ? digits.toLongLong(&ok, 16) : -1;
    return ok && size >= 0 ? size : -1;
}

// Like a data task, an HTTP error status still delivers its body; a redirect does not.
bool statusDeliversBody(int status) { return (status >= 200 && status < 300) || (status >= 400 && status < 600); }

}  // namespace

RatingSwitchRequest::RatingSwitchRequest(QObject* parent) : QObject(parent), deadline_(new QTimer(this)) {
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, [this] { finish(std::nullopt); });
}

RatingSwitchRequest::~RatingSwitchRequest() {
    done_ = nullptr;  // closing below must not report to a caller that is going away
    closeSocket();
}

void RatingSwitchRequest::closeSocket() {
    if (!socket_) return;
    QTcpSocket* socket = socket_;
    socket_ = nullptr;
    socket->disconnect(this);
    socket->abort();  // the connection closes now, whatever is still arriving
    socket->deleteLater();
}

void RatingSwitchRequest::start(const QUrl& url, Completion done, std::chrono::milliseconds timeout) {
    closeSocket();
    url_ = url;
    done_ = std::move(done);
    inBody_ = chunked_ = chunksEnded_ = false;
    head_.clear();
    body_.clear();
    chunkBuffer_.clear();
    chunkLeft_ = 0;
    status_ = 0;
    contentLength_ = -1;
    auto* socket = new QTcpSocket(this);
    socket_ = socket;
    // The socket itself buffers no more than a reply may hold.
    socket->setReadBufferSize(kMaxRatingReplyBytes);
    connect(socket, &QTcpSocket::connected, this, &RatingSwitchRequest::sendRequest);
    connect(socket, &QTcpSocket::readyRead, this, &RatingSwitchRequest::readAvailable);
    connect(socket, &QTcpSocket::disconnected, this, &RatingSwitchRequest::connectionClosed);
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError) {
            connectionClosed();
        } else {
            finish(std::nullopt);
        }
    });
    deadline_->start(timeout);
    if (url.scheme() != QLatin1String("http") || url.host().isEmpty()) {
        // Reported later, as every outcome is.
        QTimer::singleShot(0, this, [this, socket] {
            if (socket_ == socket) finish(std::nullopt);
        });
        return;
    }
    socket->connectToHost(url.host(), quint16(url.port(80)));
}

void RatingSwitchRequest::sendRequest() {
    if (!socket_) return;
    // No cookies, cache or credentials: the switch is asked anonymously.
    QByteArray path = url_.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty()) path = "/";
    if (url_.hasQuery()) path += '?' + url_.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url_.host(QUrl::FullyEncoded).toLatin1();
    if (url_.port() > 0) host += ':' + QByteArray::number(url_.port());
    socket_->write("GET " + path + " HTTP/1.1\r\nHost: " + host +
                   "\r\nAccept: application/json\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n");
}

void RatingSwitchRequest::readAvailable() {
    while (socket_ && socket_->bytesAvailable() > 0) {
        if (!inBody_) {
            // One byte past the limit is enough to know the head is too long.
            head_ += socket_->read(kMaxRatingHeaderBytes + 1 - head_.size());
            const qsizetype end = head_.indexOf("\r\n\r\n");
            if (end < 0) {
                if (head_.size() > kMaxRatingHeaderBytes) return finish(std::nullopt);
                continue;
            }
            if (!takeHead(end)) return;
            continue;
        }
        if (!takeBody(socket_->read(kMaxRatingReplyBytes + 1))) return;
    }
}

bool RatingSwitchRequest::takeHead(qsizetype end) {
    const QByteArray rest = head_.mid(end + 4);
    const QList<QByteArray> lines = head_.left(end).split('\n');
    head_.clear();
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    bool ok = false;
    status_ = statusLine.size() >= 2 && statusLine[0].startsWith("HTTP/1.") ? statusLine[1].toInt(&ok) : 0;
    if (!ok || status_ < 100 || status_ > 599) {
        finish(std::nullopt);
        return false;
    }
    if (status_ < 200) {  // an interim answer: the real one follows
        head_ = rest;
        const qsizetype next = head_.indexOf("\r\n\r\n");
        return next < 0 || takeHead(next);
    }
    if (!statusDeliversBody(status_)) {  // a redirect, which is not followed
        finish(std::nullopt);
        return false;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            contentLength_ = value.toLongLong(&ok);
            if (!ok || contentLength_ < 0) contentLength_ = -1;
        } else if (name == "transfer-encoding") {
            chunked_ = value.toLower().contains("chunked");
        }
    }
    if (chunked_) contentLength_ = -1;
    // A body announced as too large is refused before any of it is read.
    if (contentLength_ > kMaxRatingReplyBytes) {
        finish(std::nullopt);
        return false;
    }
    inBody_ = true;
    if (contentLength_ == 0) {
        finish(QByteArray());
        return false;
    }
    return rest.isEmpty() || takeBody(rest);
}

bool RatingSwitchRequest::takeBody(const QByteArray& bytes) {
    if (!chunked_) {
        body_ += bytes;
        if (body_.size() > kMaxRatingReplyBytes || (contentLength_ >= 0 && body_.size() > contentLength_)) {
            finish(std::nullopt);
            return false;
        }
        if (contentLength_ >= 0 && body_.size() == contentLength_) {
            finish(std::move(body_));
            return false;
        }
        return true;
    }
    chunkBuffer_ += bytes;
    while (true) {
        if (chunkLeft_ > 0) {
            const qsizetype take = qsizetype(std::min<qint64>(chunkLeft_, chunkBuffer_.size()));
            body_ += chunkBuffer_.left(take);
            chunkBuffer_.remove(0, take);
            chunkLeft_ -= take;
            if (body_.size() > kMaxRatingReplyBytes) {
                finish(std::nullopt);
                return false;
            }
            if (chunkLeft_ > 0) return true;
            chunkLeft_ = -2;  // the CRLF after the chunk
        }
        if (chunkLeft_ == -2) {
            if (chunkBuffer_.size() < 2) return true;
            chunkBuffer_.remove(0, 2);
            chunkLeft_ = 0;
        }
        const qsizetype lineEnd = chunkBuffer_.indexOf("\r\n");
        if (lineEnd < 0) {
            if (chunkBuffer_.size() > 1024) {  // no size line is that long
                finish(std::nullopt);
                return false;
            }
            return true;
        }
        const qint64 size = chunkSize(chunkBuffer_.left(lineEnd));
        chunkBuffer_.remove(0, lineEnd + 2);
        if (size < 0 || body_.size() + size > kMaxRatingReplyBytes) {
            finish(std::nullopt);
            return false;
        }
        if (size == 0) {  // the last chunk (trailers, if any, are not read)
            finish(std::move(body_));
            return false;
        }
        chunkLeft_ = size;
    }
}

void RatingSwitchRequest::connectionClosed() {
    if (!socket_) return;
    readAvailable();
    if (!socket_) return;  // the reply ended as it was read
    // Only a body that runs until the connection closes ends here; anything else was cut off.
    if (inBody_ && !chunked_ && contentLength_ < 0) {
        finish(std::move(body_));
    } else {
        finish(std::nullopt);
    }
}

void RatingSwitchRequest::finish(std::optional<QByteArray> body) {
    deadline_->stop();
    closeSocket();
    body_.clear();
    chunkBuffer_.clear();
    head_.clear();
    Completion done = std::move(done_);
    done_ = nullptr;
    if (done) done(std::move(body));
}

}  // namespace vf::result
