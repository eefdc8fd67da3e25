#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/UserDefaults.h"
#include "platform/desktop/Updater.h"
#include "platform/updater/FeedFetcher.h"
#include "platform/updater/UpdateFeed.h"

namespace platform {

// The outcome of one update check.
struct UpdateCheckResult {
    enum class Kind {
        upToDate,         // no newer release on the channels allowed
        updateAvailable,  // `release` is newer
        noFeed,           // the application names no update feed
        failed,           // `problem` says why
    };
    Kind kind = Kind::upToDate;
    std::string currentVersion;
    std::optional<Release> release = std::nullopt;
    std::string problem = {};
};

// Shows the user what a check found.
class UpdateReporter {
public:
    virtual ~UpdateReporter() = default;
    virtual void report(const UpdateCheckResult& result) = 0;
};

// The application's updater: it fetches a small JSON feed of releases (see parseUpdateFeed)
// and tells the user about a newer one on the default channel or a channel the delegate
// allows. It never downloads or runs anything; a release's page opens only through the
// reporter, when the user asks.
//
// - A check the user asks for reports every outcome, also that no feed is configured.
// - Automatic checks (the flag is kept under "automaticallyChecksForUpdates" in the
//   application's preferences domain, off by default) run once at start() and then once a
//   day from a single-shot timer; they report only a newer release, and print a failure as
//   one line.
// - One check runs at a time; asking while one runs makes its outcome shown.
// - The feed must be https, or http on the loopback interface; a reply is limited in size
//   and time, and a redirect to a less safe scheme is refused.
//
// Main thread only, with a Qt event loop.
class FeedUpdater final : public QObject, public Updater {
public:
    static constexpr const char* automaticChecksKey = "automaticallyChecksForUpdates";
    static constexpr std::chrono::seconds transferTimeout{30};

    struct Options {
        // The feed's address; empty when the application has none.
        std::string feedURL;
        // This application's "CFBundleShortVersionString".
        std::string currentVersion;
        std::shared_ptr<UserDefaults> defaults;
        std::shared_ptr<UpdateReporter> reporter;
        std::chrono::milliseconds automaticInterval = std::chrono::hours(24);
        // Asked once, at the first check that fetches.
        FeedFetcherFactory makeFetcher;
    };

    explicit FeedUpdater(Options options);
    ~FeedUpdater() override;

    bool automaticallyChecksForUpdates() const override;
    // Stored at once; turning it on checks at once when no automatic check has run in this
    // run yet, else arms the timer; turning it off stops the timer.
    void setAutomaticallyChecksForUpdates(bool enabled) override;
    void checkForUpdates() override;
    void setDelegate(std::weak_ptr<UpdaterDelegate> delegate) override;

    // Begins the automatic checks when they are on.
    void start();

    bool isChecking() const { return fetching_; }
    // The wait before the next automatic check, while one is scheduled.
    std::optional<std::chrono::milliseconds> scheduledCheck() const;

private:
    void check(bool userInitiated);
    void finish(const FeedFetcher::Reply& reply);
    void conclude(const UpdateCheckResult& result);
    void schedule();

    Options options_;
    std::weak_ptr<UpdaterDelegate> delegate_;
    std::unique_ptr<FeedFetcher> fetcher_;
    bool fetching_ = false;
    bool showOutcome_ = false;
    bool automaticCheckRan_ = false;
    QTimer timer_;
};

}  // namespace platform
