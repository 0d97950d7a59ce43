#pragma once
// One request to the remote rating switch: a plain HTTP GET whose reply body is read as it
// arrives on the main thread's event loop, so a slow or silent server never holds up a screen.
// The request gives up after a total time limit and refuses a body over kMaxRatingReplyBytes.
// Destroying the object aborts the request; its completion then never runs.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace vf::result {

// The largest reply body the switch may send (its list has one short entry per app).
constexpr qint64 kMaxRatingReplyBytes = 64 * 1024;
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
    bool isRunning() const { return !reply_.isNull(); }

private:
    void readAvailable();
    void finished();

    QNetworkAccessManager* manager_ = nullptr;
    QPointer<QNetworkReply> reply_;
    QTimer* deadline_ = nullptr;
    QByteArray body_;
    Completion done_;
    bool refused_ = false;  // too large or too late: the reply's end is a failure whatever it says
};

}  // namespace vf::result
