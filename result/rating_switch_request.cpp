#include "result/rating_switch_request.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace vf::result {

RatingSwitchRequest::RatingSwitchRequest(QObject* parent)
    : QObject(parent), manager_(new QNetworkAccessManager(this)), deadline_(new QTimer(this)) {
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, [this] {
        refused_ = true;
        if (reply_) reply_->abort();  // finishes the reply, which reports the failure
    });
}

RatingSwitchRequest::~RatingSwitchRequest() {
    done_ = nullptr;  // an abort below must not report to a caller that is going away
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void RatingSwitchRequest::start(const QUrl& url, Completion done, std::chrono::milliseconds timeout) {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
    body_.clear();
    refused_ = false;
    done_ = std::move(done);
    QNetworkRequest request(url);
    // No cookies, cache or credentials of other requests: the switch is asked anonymously.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(int(timeout.count()));
    reply_ = manager_->get(request);
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
        // Refuse a body announced as too large before any of it is read.
        bool known = false;
        const qint64 announced = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > kMaxRatingReplyBytes) {
            refused_ = true;
            reply_->abort();
        }
    });
    connect(reply_, &QNetworkReply::readyRead, this, &RatingSwitchRequest::readAvailable);
    connect(reply_, &QNetworkReply::finished, this, &RatingSwitchRequest::finished);
    deadline_->start(timeout);
}

void RatingSwitchRequest::readAvailable() {
    if (!reply_ || refused_) return;
    // Never hold more than one byte past the limit, whatever the server sends.
    body_ += reply_->read(kMaxRatingReplyBytes + 1 - body_.size());
    if (body_.size() > kMaxRatingReplyBytes) {
        refused_ = true;
        reply_->abort();
    }
}

void RatingSwitchRequest::finished() {
    QNetworkReply* reply = reply_;
    if (!reply) return;
    deadline_->stop();
    readAvailable();
    const QNetworkReply::NetworkError error = reply->error();
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // Like a data task, an HTTP error status still delivers its body; a transport failure
    // (no connection, timeout, abort, broken protocol) delivers nothing.
    const bool httpLevel = error == QNetworkReply::NoError || (error >= QNetworkReply::ContentAccessDenied &&
                                                              error < QNetworkReply::ProtocolUnknownError) ||
                           (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    reply_ = nullptr;
    reply->deleteLater();
    Completion done = std::move(done_);
    done_ = nullptr;
    std::optional<QByteArray> body;
    if (!refused_ && answered && httpLevel) body = std::move(body_);
    body_.clear();
    if (done) done(std::move(body));
}

}  // namespace vf::result
