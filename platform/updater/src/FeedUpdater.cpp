#include "platform/updater/FeedUpdater.h"

#include <QHostAddress>
#include <QNetworkRequest>
#include <QUrl>
#include <iostream>

namespace platform {
namespace {

// https anywhere; http only to this machine.
bool isAcceptableFeed(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.scheme() == "https") return true;
    if (url.scheme() != "http") return false;
    const QHostAddress address(url.host());
    return url.host() == "localhost" || (!address.isNull() && address.isLoopback());
}

}  // namespace

FeedUpdater::FeedUpdater(Options options) : options_(std::move(options)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { check(false); });
    network_.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

FeedUpdater::~FeedUpdater() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

bool FeedUpdater::automaticallyChecksForUpdates() const {
    const std::optional<PropertyListValue> stored = options_.defaults->object(automaticChecksKey);
    return stored && stored->boolean() && *stored->boolean();
}

void FeedUpdater::setAutomaticallyChecksForUpdates(bool enabled) {
    options_.defaults->set(automaticChecksKey, PropertyListValue(enabled));
    if (!enabled) {
        timer_.stop();
    } else if (!automaticCheckRan_) {
        check(false);
    } else if (!timer_.isActive()) {
        schedule();
    }
}

void FeedUpdater::checkForUpdates() { check(true); }

void FeedUpdater::setDelegate(std::weak_ptr<UpdaterDelegate> delegate) {
    delegate_ = std::move(delegate);
}

void FeedUpdater::start() {
    if (automaticallyChecksForUpdates()) check(false);
}

std::optional<std::chrono::milliseconds> FeedUpdater::scheduledCheck() const {
    if (!timer_.isActive()) return std::nullopt;
    return std::chrono::milliseconds(timer_.interval());
}

void FeedUpdater::schedule() {
    timer_.start(static_cast<int>(options_.automaticInterval.count()));
}

void FeedUpdater::check(bool userInitiated) {
    if (!userInitiated) {
        automaticCheckRan_ = true;
        schedule();
    }
    if (reply_) {
        showOutcome_ = showOutcome_ || userInitiated;
        return;
    }
    showOutcome_ = userInitiated;
    if (options_.feedURL.empty()) {
        conclude({.kind = UpdateCheckResult::Kind::noFeed,
                  .currentVersion = options_.currentVersion});
        return;
    }
    const QUrl url(QString::fromStdString(options_.feedURL), QUrl::StrictMode);
    if (!isAcceptableFeed(url)) {
        conclude({.kind = UpdateCheckResult::Kind::failed,
                  .currentVersion = options_.currentVersion,
                  .problem = "the update feed's address is not an https address"});
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(transferTimeout).count()));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    reply_ = network_.get(request);
    QNetworkReply* reply = reply_;
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > static_cast<qint64>(maximumFeedSize)) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
}

void FeedUpdater::finish(QNetworkReply* reply) {
    reply_ = nullptr;
    reply->deleteLater();
    UpdateCheckResult result{.currentVersion = options_.currentVersion};
    if (reply->error() != QNetworkReply::NoError) {
        result.kind = UpdateCheckResult::Kind::failed;
        result.problem = reply->errorString().toStdString();
        conclude(result);
        return;
    }
    const QByteArray body = reply->readAll();
    try {
        const std::vector<Release> releases =
            parseUpdateFeed(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
        std::set<std::string> allowed;
        if (auto delegate = delegate_.lock()) allowed = delegate->allowedChannels();
        result.release = newestRelease(releases, options_.currentVersion, allowed);
        result.kind = result.release ? UpdateCheckResult::Kind::updateAvailable
                                     : UpdateCheckResult::Kind::upToDate;
    } catch (const UpdateFeedError& error) {
        result.kind = UpdateCheckResult::Kind::failed;
        result.problem = error.description();
    }
    conclude(result);
}

void FeedUpdater::conclude(const UpdateCheckResult& result) {
    const bool show = showOutcome_ || result.kind == UpdateCheckResult::Kind::updateAvailable;
    showOutcome_ = false;
    if (!show) {
        if (result.kind == UpdateCheckResult::Kind::failed) {
            std::cout << "Error checking for updates: " << result.problem << std::endl;
        }
        return;
    }
    if (options_.reporter) options_.reporter->report(result);
}

}  // namespace platform
