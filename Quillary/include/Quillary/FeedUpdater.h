#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "Quillary/Sleep.h"
#include "Quillary/UpdateFeed.h"
#include "platform/system/UserDefaults.h"
#include "platform/desktop/Updater.h"
#include "platform/tasks/Executor.h"
#include "platform/tasks/Spawn.h"
#include "platform/updater/FeedFetcherModule.h"

namespace quillary {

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

// Shows the user what a check found (see updateMessage for what it says).
class UpdateReporter {
public:
    virtual ~UpdateReporter() = default;
    virtual void report(const UpdateCheckResult& result) = 0;
};

// The application's updater: it has a small JSON feed of releases fetched (see
// parseUpdateFeed) and tells the user about a newer one on the default channel or a channel
// the delegate allows. It never downloads or runs anything; a release's page opens only
// through the reporter, when the user asks. The bytes come from the platform's fetcher.
//
// - A check the user asks for reports every outcome, also that no feed is configured.
// - Automatic checks (the flag is kept under "automaticallyChecksForUpdates" in the
//   application's preferences domain, off by default) run once at start() and then once a
//   day; they report only a newer release, and print a failure as one line.
// - One check runs at a time; asking while one runs makes its outcome shown.
// - The feed must be https, or http on the loopback interface; a reply is limited in size
//   and time, and a redirect to a less safe scheme is refused.
//
// Main thread only: the fetcher's completions and the daily wait run there.
class FeedUpdater final : public platform::Updater,
                          public std::enable_shared_from_this<FeedUpdater> {
public:
    static constexpr const char* automaticChecksKey = "automaticallyChecksForUpdates";
    static constexpr std::chrono::seconds transferTimeout{30};

    struct Options {
        // The feed's address; empty when the application has none.
        std::string feedURL;
        // This application's "CFBundleShortVersionString".
        std::string currentVersion;
        std::shared_ptr<platform::UserDefaults> defaults;
        std::shared_ptr<UpdateReporter> reporter;
        std::chrono::milliseconds automaticInterval = std::chrono::hours(24);
        // Asked once, at the first check that fetches.
        platform::FeedFetcherFactory makeFetcher;
        // The main queue, where the wait for the next automatic check runs.
        platform::Executor* mainExecutor = nullptr;
        Sleep sleep = sleepOnBootClock;
    };

    static std::shared_ptr<FeedUpdater> make(Options options);

    struct Passkey {
        explicit Passkey() = default;
    };
    FeedUpdater(Passkey, Options options);
    ~FeedUpdater() override;

    bool automaticallyChecksForUpdates() const override;
    // Stored at once; turning it on checks at once when no automatic check has run in this
    // run yet, else schedules the next; turning it off ends the wait for the next.
    void setAutomaticallyChecksForUpdates(bool enabled) override;
    void checkForUpdates() override;
    void setDelegate(std::weak_ptr<platform::UpdaterDelegate> delegate) override;

    // Begins the automatic checks when they are on.
    void start();

    bool isChecking() const { return fetching_; }
    // The wait before the next automatic check, while one is scheduled.
    std::optional<std::chrono::milliseconds> scheduledCheck() const;

private:
    void check(bool userInitiated);
    void finish(const platform::FeedFetcher::Reply& reply);
    void conclude(const UpdateCheckResult& result);
    void schedule();
    void unschedule();

    Options options_;
    std::weak_ptr<platform::UpdaterDelegate> delegate_;
    std::unique_ptr<platform::FeedFetcher> fetcher_;
    bool fetching_ = false;
    bool showOutcome_ = false;
    bool automaticCheckRan_ = false;
    std::optional<platform::JoinHandle<void>> nextCheck_;
};

// What the user is told of a check's outcome: a message box titled "Software Update".
struct UpdateMessage {
    // A warning for a failed check; information otherwise.
    bool warning = false;
    std::string text;
    std::string informativeText;
    // For a newer release: "Open Release Page" opens `releasePage`, "Later" closes the box.
    // Otherwise one OK button.
    std::optional<std::string> releasePage = std::nullopt;
};
inline constexpr const char* updateMessageTitle = "Software Update";
inline constexpr const char* openReleasePageButton = "Open Release Page";
inline constexpr const char* laterButton = "Later";

UpdateMessage updateMessage(const UpdateCheckResult& result, const std::string& appName);

}  // namespace quillary
