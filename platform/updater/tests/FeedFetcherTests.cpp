// The feed fetcher against a feed served by the test on the loopback interface.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BuildPaths.h"
#include "platform/updater/FeedFetcherModule.h"
#include "platform/updater/NetworkFeedFetcher.h"

namespace {

using platform::FeedFetcher;

// Answers every request with the same status and body, and counts them.
class FeedServer {
public:
    FeedServer() {
        // Port 0 lets the system pick a free port, which url reads back.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request_ += socket->readAll();
                    // The same response is sent once a request's header is complete.
                    if (!request_.contains("\r\n\r\n")) return;
                    request_.clear();
                    ++requests;
                    if (endlessBody) {
                        // A body without announced length that goes on and on, written as the
                        // client takes it.
                        socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
                        auto more = [this, socket] {
                            // Writes 64 KiB at a time, and only while no more than 256 KiB waits
                            // unsent, so bodySent follows what the client actually reads. It stops
                            // after 100 MiB.
                            if (socket->bytesToWrite() > 256 * 1024 || bodySent > (100 << 20)) {
                                return;
                            }
                            bodySent += socket->write(QByteArray(64 * 1024, ' '));
                        };
                        // Each bytesWritten offers another piece, keeping the endless body flowing
                        // as the client reads.
                        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
                        more();
                        return;
                    }
                    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\n" +
                                  "Content-Length: " + QByteArray::number(body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body);
                    // Content-Length together with the closed connection marks where the body
                    // ends.
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket,
                                 &QObject::deleteLater);
            }
        });
    }

    std::string url() const {
        // Plain http is accepted here because the host is the loopback address.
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

// The size limit passed to every fetch: 1 MiB.
constexpr std::size_t limit = 1024 * 1024;

// The reply of one transfer, waited for with a deadline.
FeedFetcher::Reply fetch(FeedFetcher& fetcher, const std::string& url) {
    std::optional<FeedFetcher::Reply> reply;
    fetcher.fetch(url, limit, std::chrono::seconds(30),
                  [&](FeedFetcher::Reply got) { reply = std::move(got); });
    // The completion must not run synchronously; it has to wait for the event loop.
    EXPECT_FALSE(reply) << "the completion ran inside fetch()";
    // qWaitFor runs the event loop, which carries the transfer, for up to 10 s.
    if (!QTest::qWaitFor([&] { return reply.has_value(); }, 10000)) {
        ADD_FAILURE() << "no reply within 10 s from " << url;
        return {.body = {}, .problem = "timed out"};
    }
    return *reply;
}

TEST(FeedFetcherTest, GivesTheBodyOrWhyThereIsNone) {
    FeedServer server;
    struct Case {
        QByteArray status;
        QByteArray body;
        bool fetched;
    };
    // Two successes, one with an empty body, and two HTTP errors whose bodies must not be
    // returned.
    for (const Case& c : {Case{"200 OK", R"({"releases": []})", true},
                          Case{"200 OK", "", true},
                          Case{"404 Not Found", "gone", false},
                          Case{"500 Internal Server Error", "", false}}) {
        SCOPED_TRACE(c.status.toStdString());
        server.status = c.status;
        server.body = c.body;
        // A new fetcher for every case.
        const FeedFetcher::Reply reply = fetch(*platform::makeNetworkFeedFetcher(), server.url());
        EXPECT_EQ(reply.problem.empty(), c.fetched) << reply.problem;
        EXPECT_EQ(reply.body, c.fetched ? c.body.toStdString() : "");
    }
    // One request per case; nothing is retried.
    EXPECT_EQ(server.requests, 4);
}

TEST(FeedFetcherTest, ABodyBeyondTheLimitIsNotReadOn) {
    FeedServer server;
    server.endlessBody = true;
    const FeedFetcher::Reply reply = fetch(*platform::makeNetworkFeedFetcher(), server.url());
    EXPECT_TRUE(reply.body.empty());
    // The body goes past the limit and fails with its size in the message.
    EXPECT_EQ(reply.problem, "the update feed is larger than " + std::to_string(limit) + " bytes");
    // The client stopped soon after the limit: far less than the 100 MiB on offer went out.
    EXPECT_LT(server.bodySent, 16 << 20);
}

TEST(FeedFetcherTest, ACancelledTransferNeverCompletes) {
    FeedServer server;
    server.endlessBody = true;
    auto fetcher = platform::makeNetworkFeedFetcher();
    bool completed = false;
    fetcher->fetch(server.url(), limit, std::chrono::seconds(30),
                   [&](FeedFetcher::Reply) { completed = true; });
    // Waits until body data flows, so the cancel hits a transfer that is under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.bodySent > 0; }, 10000));
    fetcher->cancel();
    // A second transfer after it completes, and the first one's completion has not run.
    server.endlessBody = false;
    server.body = "{}";
    // The same fetcher is reused after cancel. Waiting for this reply also runs the event loop
    // long enough for a stray first completion to show up.
    EXPECT_EQ(fetch(*fetcher, server.url()).body, "{}");
    EXPECT_FALSE(completed);
}

TEST(FeedFetcherTest, TheNetworkComponentIsLoadedFromItsModule) {
    FeedServer server;
    server.body = "{}";
    std::unique_ptr<FeedFetcher> loaded =
        platform::feedFetcherFromModule(build_paths::feedFetcherModule)();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(fetch(*loaded, server.url()).body, "{}");

    // A module that cannot be loaded is refused with the reason.
    try {
        // Calling the factory must throw.
        platform::feedFetcherFromModule("/nonexistent/fetcher.so")();
        ADD_FAILURE() << "a missing module was loaded";
    } catch (const platform::FeedFetcherUnavailable& error) {
        // The reason must name the module, through dlerror's text or the path fallback.
        EXPECT_NE(error.description().find("/nonexistent/fetcher.so"), std::string::npos)
            << error.description();
    }
}

}  // namespace
