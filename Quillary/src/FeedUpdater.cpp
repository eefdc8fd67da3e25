#include "Quillary/FeedUpdater.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "Quillary/Console.h"
#include "platform/values/URL.h"
#include "platform/tasks/TaskContext.h"
#include "platform/tasks/TaskErrors.h"

namespace quillary {
namespace {

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Whether the host (an IPv6 address without brackets) is this machine's loopback interface:
// 127.0.0.0/8, ::1 or an IPv4-mapped loopback address.
bool isLoopback(const std::string& host) {
    if (host == "localhost") return true;
    std::array<unsigned char, 16> address{};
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
bool isAcceptableFeed(const std::string& text) {
    const std::optional<platform::URL> url = platform::URL::parse(text);
    if (!url) return false;
    const std::optional<std::string> scheme = url->scheme();
    const std::optional<std::string> host = url->host();
    if (!scheme || !host || host->empty()) return false;
    if (lowercased(*scheme) == "https") return true;
    if (lowercased(*scheme) != "http") return false;
    return isLoopback(lowercased(*host));
}

}  // namespace

std::shared_ptr<FeedUpdater> FeedUpdater::make(Options options) {
    return std::make_shared<FeedUpdater>(Passkey{}, std::move(options));
}

FeedUpdater::FeedUpdater(Passkey, Options options) : options_(std::move(options)) {}

FeedUpdater::~FeedUpdater() {
    // Neither the transfer nor the wait for the next check outlives the updater.
    if (fetcher_) fetcher_->cancel();
    unschedule();
}

bool FeedUpdater::automaticallyChecksForUpdates() const {
    const std::optional<platform::PropertyListValue> stored =
        options_.defaults->object(automaticChecksKey);
    return stored && stored->boolean() && *stored->boolean();
}

void FeedUpdater::setAutomaticallyChecksForUpdates(bool enabled) {
    options_.defaults->set(automaticChecksKey, platform::PropertyListValue(enabled));
    if (!enabled) {
        unschedule();
    } else if (!automaticCheckRan_) {
        check(false);
    } else if (!scheduledCheck()) {
        schedule();
    }
}

void FeedUpdater::checkForUpdates() { check(true); }

void FeedUpdater::setDelegate(std::weak_ptr<platform::UpdaterDelegate> delegate) {
    delegate_ = std::move(delegate);
}

void FeedUpdater::start() {
    if (automaticallyChecksForUpdates()) check(false);
}

std::optional<std::chrono::milliseconds> FeedUpdater::scheduledCheck() const {
    if (!nextCheck_) return std::nullopt;
    return options_.automaticInterval;
}

void FeedUpdater::schedule() {
    unschedule();
    std::weak_ptr<FeedUpdater> weak = weak_from_this();
    auto wait = [weak, sleep = options_.sleep,
                 interval = options_.automaticInterval]() -> platform::Task<void> {
        try {
            platform::Task<void> pause = sleep(interval);
            co_await std::move(pause);
        } catch (const platform::CancellationError&) {
            co_return;
        }
        if (platform::isCancelled()) co_return;
        auto self = weak.lock();
        if (!self) co_return;
        self->nextCheck_.reset();
        self->check(false);
    };
    nextCheck_ = platform::spawn(std::move(wait), {.executor = options_.mainExecutor});
}

void FeedUpdater::unschedule() {
    if (!nextCheck_) return;
    nextCheck_->cancel();
    nextCheck_.reset();
}

void FeedUpdater::check(bool userInitiated) {
    if (!userInitiated) {
        automaticCheckRan_ = true;
        schedule();
    }
    if (fetching_) {
        showOutcome_ = showOutcome_ || userInitiated;
        return;
    }
    showOutcome_ = userInitiated;
    if (options_.feedURL.empty()) {
        conclude({.kind = UpdateCheckResult::Kind::noFeed,
                  .currentVersion = options_.currentVersion});
        return;
    }
    if (!isAcceptableFeed(options_.feedURL)) {
        conclude({.kind = UpdateCheckResult::Kind::failed,
                  .currentVersion = options_.currentVersion,
                  .problem = "the update feed's address is not an https address"});
        return;
    }
    if (!fetcher_) {
        try {
            if (options_.makeFetcher) fetcher_ = options_.makeFetcher();
            if (!fetcher_) throw platform::FeedFetcherUnavailable("there is no network component");
        } catch (...) {
            conclude({.kind = UpdateCheckResult::Kind::failed,
                      .currentVersion = options_.currentVersion,
                      .problem = platform::describe(std::current_exception())});
            return;
        }
    }
    fetching_ = true;
    // The fetcher is the updater's own and cancelled with it: its completion never runs
    // after the updater is gone.
    fetcher_->fetch(options_.feedURL, maximumFeedSize,
                    std::chrono::duration_cast<std::chrono::milliseconds>(transferTimeout),
                    [this](platform::FeedFetcher::Reply reply) {
                        fetching_ = false;
                        finish(reply);
                    });
}

void FeedUpdater::finish(const platform::FeedFetcher::Reply& reply) {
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
            printLine("Error checking for updates: " + result.problem);
        }
        return;
    }
    if (options_.reporter) options_.reporter->report(result);
}

UpdateMessage updateMessage(const UpdateCheckResult& result, const std::string& appName) {
    using Kind = UpdateCheckResult::Kind;
    switch (result.kind) {
        case Kind::upToDate:
            return {.text = "You're up to date!",
                    .informativeText = appName + " " + result.currentVersion +
                                       " is currently the newest version available."};
        case Kind::updateAvailable:
            return {.text = "A new version of " + appName + " is available!",
                    .informativeText = appName + " " + result.release->version +
                                       " is now available; you have " + result.currentVersion +
                                       ".",
                    .releasePage = result.release->url};
        case Kind::noFeed:
            return {.text = "Update checks are not set up",
                    .informativeText =
                        "No update feed is configured for this copy of " + appName + "."};
        case Kind::failed:
            return {.warning = true,
                    .text = "Update Error!",
                    .informativeText =
                        appName + " could not check for updates: " + result.problem};
    }
    return {};
}

}  // namespace quillary
