// The updater's decisions: when it checks, what it makes of a reply, and what reaches the
// user. The bytes come from a fetcher the test answers; the network fetcher itself is tested
// against a real server in platform/updater.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Fixture.h"
#include "Quillary/FeedUpdater.h"

namespace quillary {
namespace {

using Kind = UpdateCheckResult::Kind;

// What the updater asked of its fetchers, and the transfer waiting for the test's answer.
struct Transfers {
    // How many times the updater's factory was called.
    int fetchersMade = 0;
    // Each fetched URL, in the order the fetches were made.
    std::vector<std::string> urls;
    // The size limit passed with the most recent fetch.
    std::size_t maximumSize = 0;
    // The completion of the one transfer awaiting an answer; a new fetch replaces it.
    platform::FeedFetcher::Completion pending;
    // Counts only the cancels that found a transfer still pending.
    int cancels = 0;

    void answer(platform::FeedFetcher::Reply reply) {
        ASSERT_TRUE(pending) << "no transfer waits for an answer";
        // pending is cleared before the completion runs, so a completion that starts a new fetch
        // keeps the new one pending instead of having it wiped.
        auto completion = std::move(pending);
        pending = nullptr;
        completion(std::move(reply));
    }
};

class AnsweredFetcher final : public platform::FeedFetcher {
public:
    explicit AnsweredFetcher(std::shared_ptr<Transfers> transfers)
        : transfers_(std::move(transfers)) {}
    // The timeout is ignored. A transfer ends only when the test calls answer, or when it is
    // cancelled.
    void fetch(const std::string& url, std::size_t maximumSize, std::chrono::milliseconds,
               Completion completion) override {
        transfers_->urls.push_back(url);
        transfers_->maximumSize = maximumSize;
        transfers_->pending = std::move(completion);
    }
    // Dropping the completion means a cancelled transfer can never be answered.
    void cancel() override {
        if (transfers_->pending) ++transfers_->cancels;
        transfers_->pending = nullptr;
    }

private:
    std::shared_ptr<Transfers> transfers_;
};

class RecordingReporter final : public UpdateReporter {
public:
    std::vector<UpdateCheckResult> results;
    void report(const UpdateCheckResult& result) override { results.push_back(result); }
};

// Supplies the channels whose releases may be offered. A release that names a channel is offered
// only when that channel is in allowed.
class Channels final : public platform::UpdaterDelegate {
public:
    std::set<std::string> allowed;
    std::set<std::string> allowedChannels() override { return allowed; }
};

// 1.2 has no channel; 1.3 is in the staging channel.
constexpr const char* feed = R"({"releases": [
    {"version": "1.2", "url": "https://example.org/1.2"},
    {"version": "1.3", "channel": "staging", "url": "https://example.org/1.3"}]})";
constexpr const char* feedURL = "https://example.org/feed.json";

class FeedUpdaterTest : public testing::ServicesTest {
protected:
    // Each call builds a fresh updater over the same preferences, reporter and transfers, so a
    // second make acts as the application's next run. The factory captures transfers by value,
    // keeping it alive for every fetcher it makes.
    std::shared_ptr<FeedUpdater> make(std::string url = feedURL, std::string version = "1.0") {
        auto updater = FeedUpdater::make(FeedUpdater::Options{
            .feedURL = std::move(url),
            .currentVersion = std::move(version),
            .defaults = preferences,
            .reporter = reporter,
            .makeFetcher = [transfers = transfers]() -> std::unique_ptr<platform::FeedFetcher> {
                ++transfers->fetchersMade;
                return std::make_unique<AnsweredFetcher>(transfers);
            },
            .mainExecutor = &mainQueue,
            .sleep = sleep,
        });
        updater->setDelegate(channels);
        return updater;
    }
    // Runs the main queue until the updater has fetched `count` times, or nothing is left.
    void runUntilFetches(std::size_t count) {
        // Stops at the wanted count, at 100 jobs, or when runOne finds the queue empty, so an
        // updater that never fetches cannot hang the test.
        for (int jobs = 0; transfers->urls.size() < count && jobs < 100 && mainQueue.runOne();
             ++jobs) {
        }
    }

    // A preferences store of its own in the temporary directory, separate from the fixture's
    // defaults.
    std::shared_ptr<platform::UserDefaults> preferences =
        std::make_shared<platform::UserDefaults>(directory.path(), "com.tessaly.wendor.updates");
    std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
    std::shared_ptr<Channels> channels = std::make_shared<Channels>();
    std::shared_ptr<Transfers> transfers = std::make_shared<Transfers>();
    // Waits that end at once, so each wait is a job of the main queue; each is recorded.
    std::shared_ptr<std::vector<std::chrono::milliseconds>> sleeps =
        std::make_shared<std::vector<std::chrono::milliseconds>>();
    Sleep sleep = [sleeps = sleeps](std::chrono::milliseconds duration) -> platform::Task<void> {
        sleeps->push_back(duration);
        co_return;
    };
};

TEST_F(FeedUpdaterTest, ACheckTheUserAskedForReportsWhatItFound) {
    struct Case {
        platform::FeedFetcher::Reply reply;
        std::set<std::string> allowed;
        std::string version;
        Kind kind;
        std::string offered;
        std::string problem;
    };
    // Each row gives a reply, the allowed channels, the current version, the kind of result, the
    // version offered and the problem text. With no channel allowed, 1.0 is offered 1.2. With
    // staging allowed, it is offered 1.3. Current version 1.2.0 counts as up to date. A body that
    // is not a release list, or a problem from the fetcher, fails with that text.
    const std::vector<Case> cases = {
        {{feed, ""}, {}, "1.0", Kind::updateAvailable, "1.2", ""},
        {{feed, ""}, {"staging"}, "1.0", Kind::updateAvailable, "1.3", ""},
        {{feed, ""}, {}, "1.2.0", Kind::upToDate, "", ""},
        {{"no feed", ""}, {}, "1.0", Kind::failed, "", "the update feed is not a list of releases"},
        {{"", "Error transferring - server replied: Not Found"},
         {},
         "1.0",
         Kind::failed,
         "",
         "Error transferring - server replied: Not Found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.body + c.reply.problem);
        channels->allowed = c.allowed;
        reporter->results.clear();
        auto updater = make(feedURL, c.version);
        updater->checkForUpdates();
        // The check stays in progress until the test answers, and the answer finishes it
        // synchronously.
        EXPECT_TRUE(updater->isChecking());
        transfers->answer(c.reply);
        EXPECT_FALSE(updater->isChecking());
        ASSERT_EQ(reporter->results.size(), 1u);
        const UpdateCheckResult& result = reporter->results[0];
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(result.currentVersion, c.version);
        EXPECT_EQ(result.release ? result.release->version : "", c.offered);
        EXPECT_EQ(result.problem, c.problem);
    }
    // Every case fetched once, all from the same URL.
    EXPECT_EQ(transfers->urls, std::vector<std::string>(cases.size(), feedURL));
    EXPECT_EQ(transfers->maximumSize, maximumFeedSize);
}

TEST_F(FeedUpdaterTest, OnlyAnHttpsFeedOrOneOnThisMachineIsFetched) {
    struct Case {
        std::string url;
        Kind refusal;  // when nothing is fetched
        bool fetched;
    };
    const std::vector<Case> cases = {
        {"", Kind::noFeed, false},
        {"http://example.org/feed.json", Kind::failed, false},
        {"ftp://127.0.0.1/feed.json", Kind::failed, false},
        {"http://127.0.0.1.example.org/feed.json", Kind::failed, false},
        {"http://[::2]/feed.json", Kind::failed, false},
        {"not an address", Kind::failed, false},
        {"https:feed.json", Kind::failed, false},
        {"https://example.org/feed.json", {}, true},
        {"HTTPS://Example.org/feed.json", {}, true},
        {"http://127.0.0.1:8080/feed.json", {}, true},
        {"http://LocalHost/feed.json", {}, true},
        {"http://[::1]:8080/feed.json", {}, true},
        {"http://[::ffff:127.0.0.2]/feed.json", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        reporter->results.clear();
        transfers->urls.clear();
        auto updater = make(c.url);
        updater->checkForUpdates();
        // An accepted URL leaves its transfer pending, so nothing is reported yet.
        if (c.fetched) {
            EXPECT_EQ(transfers->urls, std::vector<std::string>{c.url});
            EXPECT_TRUE(reporter->results.empty());
            continue;
        }
        EXPECT_TRUE(transfers->urls.empty());
        ASSERT_EQ(reporter->results.size(), 1u);
        EXPECT_EQ(reporter->results[0].kind, c.refusal);
        if (c.refusal == Kind::failed) {
            EXPECT_EQ(reporter->results[0].problem,
                      "the update feed's address is not an https address");
        }
    }
}

TEST_F(FeedUpdaterTest, AFetcherThatCannotBeMadeFailsTheCheckWithTheReason) {
    for (const bool throws : {true, false}) {
        reporter->results.clear();
        auto updater = FeedUpdater::make(FeedUpdater::Options{
            .feedURL = feedURL,
            .currentVersion = "1.0",
            .defaults = preferences,
            .reporter = reporter,
            .makeFetcher = [throws]() -> std::unique_ptr<platform::FeedFetcher> {
                // A factory that throws FeedFetcherUnavailable passes its message on as the
                // problem. One that returns null gets the fixed text.
                if (throws) throw platform::FeedFetcherUnavailable("no module at /x/fetcher.so");
                return nullptr;
            },
            .mainExecutor = &mainQueue,
            .sleep = sleep,
        });
        updater->checkForUpdates();
        ASSERT_EQ(reporter->results.size(), 1u);
        EXPECT_EQ(reporter->results[0].kind, Kind::failed);
        EXPECT_EQ(reporter->results[0].problem,
                  throws ? "no module at /x/fetcher.so" : "there is no network component");
        // A check whose fetcher cannot be made is over at once.
        EXPECT_FALSE(updater->isChecking());
    }
}

TEST_F(FeedUpdaterTest, AutomaticChecksRunAtStartThenDailyAndReportOnlyNews) {
    auto updater = make();
    // Automatic checks are off by default, so start neither fetches nor schedules anything.
    EXPECT_FALSE(updater->automaticallyChecksForUpdates());
    updater->start();
    EXPECT_FALSE(updater->isChecking());
    EXPECT_FALSE(updater->scheduledCheck());

    // Turned on: a check now, the next a day later; nothing to report.
    updater->setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(updater->isChecking());
    EXPECT_EQ(updater->scheduledCheck(), std::chrono::hours(24));
    // An automatic check that finds nothing new reports nothing.
    transfers->answer({R"({"releases": []})", ""});
    EXPECT_TRUE(reporter->results.empty());
    // Turned off and on again in the same run: the next check waits its day.
    updater->setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(updater->scheduledCheck());
    // Turning automatic checks back on within the same run schedules a check a day out, without
    // fetching again.
    updater->setAutomaticallyChecksForUpdates(true);
    EXPECT_EQ(updater->scheduledCheck(), std::chrono::hours(24));
    EXPECT_EQ(transfers->urls.size(), 1u);

    // Kept in the preferences: the next run checks at start, and reports news.
    updater = make();
    EXPECT_TRUE(updater->automaticallyChecksForUpdates());
    updater->start();
    transfers->answer({feed, ""});
    ASSERT_EQ(reporter->results.size(), 1u);
    EXPECT_EQ(reporter->results[0].kind, Kind::updateAvailable);

    updater->setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(updater->scheduledCheck());
    // Turning automatic checks off is stored as well, so the next run starts with them off.
    EXPECT_FALSE(make()->automaticallyChecksForUpdates());
}

TEST_F(FeedUpdaterTest, TheDailyWaitChecksAgainAndAFailureIsPrintedOnly) {
    // The setting is written directly, as a previous run would have left it.
    preferences->set(FeedUpdater::automaticChecksKey, platform::PropertyListValue(true));
    auto updater = make();
    updater->start();
    // A failed automatic check goes to standard output only, never to the reporter.
    const auto lines = testing::printedLines([&] { transfers->answer({"", "Host not found"}); });
    EXPECT_EQ(lines, std::vector<std::string>{"Error checking for updates: Host not found"});
    EXPECT_TRUE(reporter->results.empty());

    // The wait of a day ends: the updater checks again by itself, and waits again.
    runUntilFetches(2);
    ASSERT_EQ(transfers->urls.size(), 2u);
    // The first recorded wait is the day between checks; it ends at once, and the second fetch
    // follows.
    EXPECT_EQ(sleeps->front(), std::chrono::hours(24));
    EXPECT_EQ(updater->scheduledCheck(), std::chrono::hours(24));

    // A user check while an automatic one runs shows that check's outcome, and fetches no
    // second time.
    updater->checkForUpdates();
    EXPECT_EQ(transfers->urls.size(), 2u);
    transfers->answer({R"({"releases": []})", ""});
    ASSERT_EQ(reporter->results.size(), 1u);
    EXPECT_EQ(reporter->results[0].kind, Kind::upToDate);
}

TEST_F(FeedUpdaterTest, NothingOutlivesTheUpdater) {
    preferences->set(FeedUpdater::automaticChecksKey, platform::PropertyListValue(true));
    // The temporary updater is destroyed at the end of this statement, and its destruction cancels
    // the transfer started by start.
    make()->start();
    // The transfer under way was cancelled, and the wait for the next check ends unchecked.
    EXPECT_EQ(transfers->cancels, 1);
    // Running the queue ends the pending wait without a second fetch.
    mainQueue.runUntilIdle();
    EXPECT_EQ(transfers->urls.size(), 1u);
    EXPECT_TRUE(reporter->results.empty());
}

}  // namespace
}  // namespace quillary
