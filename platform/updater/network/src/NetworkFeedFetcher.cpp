/*
 * Fetches an update feed with Qt Network and hands either the body or a problem text to a
 * completion callback. One fetcher runs at most one transfer. fetch first cancels any running one,
 * keeps the new reply in reply_, and reads the body in 64 KiB pieces on each readyRead, aborting
 * once the body passes maximumSize. The finished handler clears reply_, schedules the reply's
 * deletion and builds the outcome. cancel disconnects the reply before aborting it, so a cancelled
 * transfer's completion never runs.
 */
#include "platform/updater/NetworkFeedFetcher.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <memory>
#include <string>

namespace platform {
namespace {

class NetworkFeedFetcher final : public FeedFetcher {
public:
    // NoLessSafeRedirectPolicy follows redirects but refuses one from https to http, so a feed
    // asked for over https is not fetched unencrypted.
    NetworkFeedFetcher() { network_.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy); }
    // Disconnects any running reply, so its finished handler, which captures this, cannot run on a
    // destroyed fetcher.
    ~NetworkFeedFetcher() override { cancel(); }

    void fetch(const std::string& url, std::size_t maximumSize, std::chrono::milliseconds timeout,
               Completion completion) override {
        // A new transfer drops the running one without calling that transfer's completion.
        cancel();
        QNetworkRequest request(QUrl(QString::fromStdString(url), QUrl::StrictMode));
        // Qt aborts when no bytes move for this long; it does not limit the total time of a
        // transfer.
        request.setTransferTimeout(static_cast<int>(timeout.count()));
        // Skips any cache, so each check sees what the server holds now.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        QNetworkReply* reply = network_.get(request);
        reply_ = reply;
        // The body is taken as it arrives and counted here, whatever the server announces: Qt
        // holds no more than a small buffer of it, and the transfer stops once the limit is
        // passed.
        reply->setReadBufferSize(64 * 1024);
        // Shared by the readyRead handler and the finished handler, because both hold a copy of
        // take.
        auto body = std::make_shared<std::string>();
        auto tooLarge = std::make_shared<bool>(false);
        // Once the body exceeds the limit, take marks it too large, drops it and aborts, and every
        // later call returns at once. With a 1 MiB limit, sixteen full 64 KiB pieces make exactly
        // 1,048,576 bytes, which is still accepted; the seventeenth brings the body to 1,114,112
        // bytes and stops the transfer.
        auto take = [reply, body, tooLarge, maximumSize] {
            if (*tooLarge) return;
            while (reply->bytesAvailable() > 0) {
                const QByteArray piece = reply->read(64 * 1024);
                // Leaves the loop if a read yields nothing while bytes are still reported.
                if (piece.isEmpty()) break;
                body->append(piece.constData(), static_cast<std::size_t>(piece.size()));
                if (body->size() > maximumSize) {
                    *tooLarge = true;
                    body->clear();
                    reply->abort();
                    return;
                }
            }
        };
        QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
        QObject::connect(reply, &QNetworkReply::finished, reply,
                         [this, reply, take, body, tooLarge, maximumSize,
                          completion = std::move(completion)] {
                             // Cleared before anything else, so that a fetch or cancel made from
                             // the completion does not abort or delete this already finished reply
                             // a second time.
                             reply_ = nullptr;
                             reply->deleteLater();
                             Reply outcome;
                             // A successful reply may still hold data that readyRead has not
                             // delivered. After an error, including take's own abort, nothing more
                             // is read.
                             if (reply->error() == QNetworkReply::NoError) take();
                             // Checked before the error, because take's abort also leaves the
                             // reply with an error.
                             if (*tooLarge) {
                                 outcome.problem = "the update feed is larger than " +
                                                   std::to_string(maximumSize) + " bytes";
                             } else if (reply->error() == QNetworkReply::NoError) {
                                 outcome.body = std::move(*body);
                             } else {
                                 // HTTP error statuses such as 404 arrive here as reply errors, so
                                 // an error page's body is never returned.
                                 outcome.problem = reply->errorString().toStdString();
                             }
                             completion(std::move(outcome));
                         });
    }

    void cancel() override {
        if (!reply_) return;
        QNetworkReply* reply = reply_;
        reply_ = nullptr;
        // Must come before abort: abort emits finished, and with the handler still attached, the
        // cancelled transfer's completion would run.
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
    }

private:
    QNetworkAccessManager network_;
    QPointer<QNetworkReply> reply_;
};

}  // namespace

std::unique_ptr<FeedFetcher> makeNetworkFeedFetcher() {
    return std::make_unique<NetworkFeedFetcher>();
}

}  // namespace platform
