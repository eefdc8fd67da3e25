// The updater against a feed served by the test on the loopback interface.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "BuildPaths.h"
#include "platform/testing/TestSupport.h"
#include "platform/updater/FeedUpdater.h"
#include "platform/updater/NetworkFeedFetcher.h"

namespace {

using platform::FeedUpdater;
using platform::UpdateCheckResult;
using Kind = UpdateCheckResult::Kind;

// Answers every request with the same status and body, and counts them.
class FeedServer {
public:
    FeedServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        // Same server as in the fetcher tests: it counts requests and serves status and body, or
        // an endless body.
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request_ += socket->readAll();
                    if (!request_.contains("\r\n\r\n")) return;
                    request_.clear();
                    ++requests;
                    if (endlessBody) {
                        // A body without announced length that goes on and on, written as the
                        // client takes it.
                        socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
                        auto more = [this, socket] {
                            // Writes only while at most 256 KiB waits unsent, so bodySent tracks
                            // what the updater's fetcher reads; it stops after 100 MiB.
                            if (socket->bytesToWrite() > 256 * 1024 || bodySent > (100 << 20)) {
                                return;
                            }
                            bodySent += socket->write(QByteArray(64 * 1024, ' '));
                        };
                        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
                        more();
                        return;
                    }
                    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\n" +
                                  "Content-Length: " + QByteArray::number(body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket,
                                 &QObject::deleteLater);
            }
        });
    }

    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/feed.json";
    }

    QByteArray status = "200 OK";
    QByteArray body;
    int requests = 0;
    bool endlessBody = false;
    qint64 bodySent = 0;

private:
    QTcpServer server_;
    QByteArray request_;
};

// Keeps every result it is given, in order, so tests can see what was shown to the user.
class RecordingReporter final : public platform::UpdateReporter {
public:
    std::vector<UpdateCheckResult> results;
    void report(const UpdateCheckResult& result) override { results.push_back(result); }
};

// The delegate; each test sets which channels it allows.
class Channels final : public platform::UpdaterDelegate {
public:
    std::set<std::string> allowed;
    std::set<std::string> allowedChannels() override { return allowed; }
};

// Release 1.2 is on no channel; 1.3 is on the staging channel.
constexpr const char* feed = R"({"releases": [
    {"version": "1.2", "url": "https://example.org/1.2"},
    {"version": "1.3", "channel": "staging", "url": "https://example.org/1.3"}]})";

class FeedUpdaterTest : public ::testing::Test {
protected:
    // Every updater made in a test shares the fixture's defaults, reporter and channels. It uses
    // the Qt Network fetcher unless given another factory.
    std::unique_ptr<FeedUpdater> make(
        std::string feedURL, std::string version = "1.0",
        platform::FeedFetcherFactory fetcher = platform::makeNetworkFeedFetcher) {
        auto updater = std::make_unique<FeedUpdater>(FeedUpdater::Options{
            .feedURL = std::move(feedURL),
            .currentVersion = std::move(version),
            .defaults = defaults,
            .reporter = reporter,
            .makeFetcher = std::move(fetcher),
        });
        // The updater holds the delegate weakly; the fixture's shared_ptr keeps it alive.
        updater->setDelegate(channels);
        return updater;
    }
    bool awaitReports(std::size_t count) {
        return QTest::qWaitFor([&] { return reporter->results.size() >= count; }, 10000);
    }

    // The defaults live in a temporary directory. A second updater in the same test sees what an
    // earlier one stored, as a later run of the program would.
    platform::testing::TemporaryDirectory directory;
    std::shared_ptr<platform::UserDefaults> defaults =
        std::make_shared<platform::UserDefaults>(directory.path(), "com.tessaly.wendor.tests");
    std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
    std::shared_ptr<Channels> channels = std::make_shared<Channels>();
    FeedServer server;
};

TEST_F(FeedUpdaterTest, ACheckTheUserAskedForReportsWhatItFound) {
    struct Case {
        QByteArray status;
        QByteArray body;
        std::set<std::string> allowed;
        std::string version;
        Kind kind;
        std::string offered;
    };
    // With no channel allowed, 1.2 is offered; allowing staging offers 1.3. With 1.2.0 current,
    // 1.2 is not newer, and 1.3 stays hidden. An unparsable body and a 404 both fail.
    const std::vector<Case> cases = {
        {"200 OK", feed, {}, "1.0", Kind::updateAvailable, "1.2"},
        {"200 OK", feed, {"staging"}, "1.0", Kind::updateAvailable, "1.3"},
        {"200 OK", feed, {}, "1.2.0", Kind::upToDate, ""},
        {"200 OK", "no feed", {}, "1.0", Kind::failed, ""},
        {"404 Not Found", "", {}, "1.0", Kind::failed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString() + " " + c.version);
        server.status = c.status;
        server.body = c.body;
        channels->allowed = c.allowed;
        reporter->results.clear();
        // A new updater per case, so no fetcher or pending outcome carries over.
        auto updater = make(server.url(), c.version);
        // A user check, so upToDate and failed outcomes are reported too, not only updates.
        updater->checkForUpdates();
        ASSERT_TRUE(awaitReports(1));
        const UpdateCheckResult& result = reporter->results[0];
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(result.currentVersion, c.version);
        EXPECT_EQ(result.release ? result.release->version : "", c.offered);
        EXPECT_EQ(result.problem.empty(), c.kind != Kind::failed) << result.problem;
    }
}

TEST_F(FeedUpdaterTest, ABodyBeyondTheLimitIsNotReadOn) {
    // The updater's own size limit must stop an endless feed, just as in the fetcher test.
    server.endlessBody = true;
    auto updater = make(server.url());
    updater->checkForUpdates();
    ASSERT_TRUE(awaitReports(1));
    const UpdateCheckResult& result = reporter->results[0];
    EXPECT_EQ(result.kind, Kind::failed);
    EXPECT_NE(result.problem.find("larger than"), std::string::npos) << result.problem;
    // The client stopped soon after the limit: far less than the 100 MiB on offer went out.
    EXPECT_LT(server.bodySent, 16 << 20);
}

TEST_F(FeedUpdaterTest, WithoutAUsableFeedNothingIsFetched) {
    struct Case {
        std::string url;
        Kind kind;
    };
    // An empty URL means no feed. Plain http to a named host, ftp, a name that only begins like a
    // loopback address, the non-loopback ::2, and text that is not a URL are all refused.
    for (const Case& c : {Case{"", Kind::noFeed}, Case{"http://example.org/feed.json", Kind::failed},
                          Case{"ftp://127.0.0.1/feed.json", Kind::failed},
                          Case{"http://127.0.0.1.example.org/feed.json", Kind::failed},
                          Case{"http://[::2]/feed.json", Kind::failed},
                          Case{"not an address", Kind::failed}}) {
        reporter->results.clear();
        make(c.url)->checkForUpdates();
        // Checked without waiting: every refusal is concluded inside checkForUpdates.
        ASSERT_EQ(reporter->results.size(), 1u) << c.url;
        EXPECT_EQ(reporter->results[0].kind, c.kind) << c.url;
    }
    // None of these checks reached the server.
    EXPECT_EQ(server.requests, 0);
}

TEST_F(FeedUpdaterTest, TheNetworkComponentIsLoadedFromItsModuleAtTheFirstCheck) {
    server.body = feed;
    auto updater = make(server.url(), "1.0",
                        platform::feedFetcherFromModule(build_paths::feedFetcherModule));
    updater->checkForUpdates();
    ASSERT_TRUE(awaitReports(1));
    EXPECT_EQ(reporter->results[0].kind, Kind::updateAvailable) << reporter->results[0].problem;

    // A module that cannot be loaded fails the check with the reason, and fetches nothing.
    reporter->results.clear();
    // A module that cannot be loaded fails synchronously, so the single result is present without
    // waiting.
    make(server.url(), "1.0", platform::feedFetcherFromModule("/nonexistent/fetcher.so"))
        ->checkForUpdates();
    ASSERT_EQ(reporter->results.size(), 1u);
    EXPECT_EQ(reporter->results[0].kind, Kind::failed);
    EXPECT_NE(reporter->results[0].problem.find("/nonexistent/fetcher.so"), std::string::npos)
        << reporter->results[0].problem;
    // Only the first updater's check made a request.
    EXPECT_EQ(server.requests, 1);
}

TEST_F(FeedUpdaterTest, AutomaticChecksRunAtStartThenDailyAndReportOnlyNews) {
    server.body = R"({"releases": []})";
    auto updater = make(server.url());
    // Fresh defaults, so automatic checks are off.
    EXPECT_FALSE(updater->automaticallyChecksForUpdates());
    updater->start();
    // With checks off, start neither fetches nor arms the timer.
    EXPECT_FALSE(updater->isChecking());
    EXPECT_FALSE(updater->scheduledCheck());

    // Turned on: a check now, the next a day later; nothing to report.
    updater->setAutomaticallyChecksForUpdates(true);
    // Enabling for the first time starts a check at once and arms the timer with the default
    // interval, which this test shows is 24 hours.
    EXPECT_TRUE(updater->isChecking());
    EXPECT_EQ(updater->scheduledCheck(), std::chrono::hours(24));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !updater->isChecking(); }, 10000));
    EXPECT_EQ(server.requests, 1);
    // An automatic check that finds no update reports nothing.
    EXPECT_TRUE(reporter->results.empty());

    // Kept in the preferences: the next run checks at start, and reports news.
    server.body = feed;
    updater = make(server.url());
    // The setting was stored in the shared defaults, so a new updater starts with automatic checks
    // on.
    EXPECT_TRUE(updater->automaticallyChecksForUpdates());
    updater->start();
    ASSERT_TRUE(awaitReports(1));
    EXPECT_EQ(reporter->results[0].kind, Kind::updateAvailable);

    updater->setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(updater->scheduledCheck());
    // Turning the checks off is stored too.
    EXPECT_FALSE(make(server.url())->automaticallyChecksForUpdates());
}

TEST_F(FeedUpdaterTest, TheTimerChecksAgainAndAFailureIsPrintedOnly) {
    server.status = "500 Internal Server Error";
    // Stored before construction, so start runs an automatic check.
    defaults->set(FeedUpdater::automaticChecksKey, platform::PropertyListValue(true));
    FeedUpdater updater(FeedUpdater::Options{.feedURL = server.url(),
                                             .currentVersion = "1.0",
                                             .defaults = defaults,
                                             .reporter = reporter,
                                             .automaticInterval = std::chrono::milliseconds(1),
                                             .makeFetcher = platform::makeNetworkFeedFetcher});
    ::testing::internal::CaptureStdout();
    updater.start();
    // The timer checks again by itself; once it has, the checks are turned off.
    const bool checkedAgain = QTest::qWaitFor([&] { return server.requests >= 2; }, 10000);
    // Turned off after the second request, then the test waits for any check still fetching to
    // end.
    updater.setAutomaticallyChecksForUpdates(false);
    const bool settled = QTest::qWaitFor([&] { return !updater.isChecking(); }, 10000);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(checkedAgain && settled);
    EXPECT_FALSE(updater.scheduledCheck());
    EXPECT_TRUE(reporter->results.empty());
    // rfind from position 0 returning 0 means the output starts with this prefix.
    EXPECT_EQ(printed.rfind("Error checking for updates: ", 0), 0u) << printed;

    // A user check while an automatic one runs shows that check's outcome.
    server.status = "200 OK";
    server.body = R"({"releases": []})";
    // An automatic check has already run, so enabling only arms the 1 ms timer; the test waits for
    // that timer's check.
    updater.setAutomaticallyChecksForUpdates(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater.isChecking(); }, 10000));
    // Joins the running automatic check, so that check's outcome is reported.
    updater.checkForUpdates();
    ASSERT_TRUE(awaitReports(1));
    EXPECT_EQ(reporter->results[0].kind, Kind::upToDate);
    // Stops the 1 ms timer before the updater is destroyed.
    updater.setAutomaticallyChecksForUpdates(false);
}

}  // namespace
