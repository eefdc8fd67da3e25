#include "platform/updater/NetworkFeedFetcher.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

namespace platform {
namespace {

class NetworkFeedFetcher final : public FeedFetcher {
public:
    NetworkFeedFetcher() { network_.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy); }
    ~NetworkFeedFetcher() override { cancel(); }

    void fetch(const std::string& url, std::size_t maximumSize, std::chrono::milliseconds timeout,
               Completion completion) override {
        cancel();
        QNetworkRequest request(QUrl(QString::fromStdString(url), QUrl::StrictMode));
        request.setTransferTimeout(static_cast<int>(timeout.count()));
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        QNetworkReply* reply = network_.get(request);
        reply_ = reply;
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                         [reply, maximumSize](qint64 received, qint64) {
                             if (received > static_cast<qint64>(maximumSize)) reply->abort();
                         });
        QObject::connect(reply, &QNetworkReply::finished, reply,
                         [this, reply, completion = std::move(completion)] {
                             reply_ = nullptr;
                             reply->deleteLater();
                             Reply outcome;
                             if (reply->error() == QNetworkReply::NoError) {
                                 const QByteArray body = reply->readAll();
                                 outcome.body.assign(body.constData(),
                                                     static_cast<std::size_t>(body.size()));
                             } else {
                                 outcome.problem = reply->errorString().toStdString();
                             }
                             completion(std::move(outcome));
                         });
    }

    void cancel() override {
        if (!reply_) return;
        QNetworkReply* reply = reply_;
        reply_ = nullptr;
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
