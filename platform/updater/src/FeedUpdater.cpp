/*
 * Checks an update feed for a release newer than the running version, either when the user asks or
 * on a single-shot timer. An automatic check re-arms the timer before it does anything else, so
 * checks repeat while they are enabled; the enabled flag lives in the user defaults. A check first
 * validates the feed address, then creates the fetcher through the factory on first use. Its reply
 * goes to finish, which parses the feed and picks the newest release on the delegate's channels.
 * conclude sends a user check's outcome, or any available update, to the reporter; it only prints
 * silent failures.
 */
#include "platform/updater/FeedUpdater.h"

#include <arpa/inet.h>

#include <QUrl>
#include <algorithm>
#include <array>
#include <iostream>

namespace platform {
namespace {

// Whether the host, as QUrl gives it (IPv6 without brackets), is this machine's loopback
// interface: 127.0.0.0/8, ::1 or an IPv4-mapped loopback address.
bool isLoopback(const std::string& host) {
    if (host == "localhost") return true;
    std::array<unsigned char, 16> address{};
    // For IPv4, any address whose first byte is 127 counts, e.g. 127.0.0.2.
    if (inet_pton(AF_INET, host.c_str(), address.data()) == 1) return address[0] == 127;
    if (inet_pton(AF_INET6, host.c_str(), address.data()) != 1) return false;
    constexpr std::array<unsigned char, 16> loopback{0, 0, 0, 0, 0, 0, 0, 0,
                                                     0, 0, 0, 0, 0, 0, 0, 1};
    constexpr std::array<unsigned char, 12> mappedPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (address == loopback) return true;
    return std::equal(mappedPrefix.begin(), mappedPrefix.end(), address.begin()) &&
           address[12] == 127;
}

// https anywhere; http only to this machine.
bool isAcceptableFeed(const QUrl& url) {
    // A URL with no host is refused, whatever its scheme.
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.scheme() == "https") return true;
    if (url.scheme() != "http") return false;
    // A name such as 127.0.0.1.example.org fails both inet_pton calls, so it is not loopback.
    return isLoopback(url.host().toStdString());
}

}  // namespace

FeedUpdater::FeedUpdater(Options options) : options_(std::move(options)) {
    // Single-shot: each automatic check re-arms it through schedule.
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { check(false); });
}

FeedUpdater::~FeedUpdater() {
    if (fetcher_) fetcher_->cancel();
}

bool FeedUpdater::automaticallyChecksForUpdates() const {
    const std::optional<PropertyListValue> stored = options_.defaults->object(automaticChecksKey);
    // A value that is absent or is not a boolean counts as off.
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
        // Re-armed even when a fetch is already running, so automatic checks keep their pace.
        schedule();
    }
    if (fetching_) {
        // A check arriving during a fetch joins it. If the user asked, the running check's outcome
        // will be shown.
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
    // Created at the first check that gets this far, then reused. A factory that throws or returns
    // null fails this check, and the factory is tried again at the next one.
    if (!fetcher_) {
        try {
            if (options_.makeFetcher) fetcher_ = options_.makeFetcher();
            if (!fetcher_) throw FeedFetcherUnavailable("there is no network component");
        } catch (...) {
            conclude({.kind = UpdateCheckResult::Kind::failed,
                      .currentVersion = options_.currentVersion,
                      .problem = describe(std::current_exception())});
            return;
        }
    }
    fetching_ = true;
    fetcher_->fetch(url.toString().toStdString(), maximumFeedSize,
                    std::chrono::duration_cast<std::chrono::milliseconds>(transferTimeout),
                    [this](FeedFetcher::Reply reply) {
                        fetching_ = false;
                        finish(reply);
                    });
}

void FeedUpdater::finish(const FeedFetcher::Reply& reply) {
    UpdateCheckResult result{.currentVersion = options_.currentVersion};
    if (!reply.problem.empty()) {
        result.kind = UpdateCheckResult::Kind::failed;
        result.problem = reply.problem;
        conclude(result);
        return;
    }
    try {
        const std::vector<Release> releases = parseUpdateFeed(reply.body);
        std::set<std::string> allowed;
        // With no delegate, or one already destroyed, no channel is allowed.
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
    // showOutcome_ is reset here, so the next check is silent unless the user asks for it.
    const bool show = showOutcome_ || result.kind == UpdateCheckResult::Kind::updateAvailable;
    showOutcome_ = false;
    if (!show) {
        if (result.kind == UpdateCheckResult::Kind::failed) {
            // A silent check prints only failures; an up-to-date or no-feed outcome goes nowhere.
            std::cout << "Error checking for updates: " << result.problem << std::endl;
        }
        return;
    }
    if (options_.reporter) options_.reporter->report(result);
}

}  // namespace platform
