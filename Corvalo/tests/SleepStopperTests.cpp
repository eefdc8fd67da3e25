/*
 * Drives a SleepStopperState over FakePowerAssertions, which counts creations and release attempts
 * and can be made to fail at either. Tokens from preventSleep share one assertion: the first live
 * token creates it, and the last token released or dropped releases it. A failed creation or
 * release is tried again on the next occasion. One table of step strings covers the single-thread
 * rules, and a second test races tokens across threads.
 */
#include "Corvalo/SleepStopper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/power/FakePowerAssertions.h"

namespace corvalo {
namespace {

using platform::FakePowerAssertions;

TEST(SleepStopper, TokensAreCountedOverOneAssertionAndFailuresAreRetried) {
    struct Case {
        // a, b: make token A, B; A, B: release it; x, y: drop A, B;
        // F/f: creation fails from now on / no longer; R/r: the same for release.
        std::string steps;
        int creationAttempts;
        int releaseAttempts;
        bool preventing;
    };
    // Trace of "aRxbry": a creates the assertion; with releases failing, dropping a tries once and
    // the assertion stays; b reuses it without a new creation; once releases work, dropping b
    // tries again and succeeds. That gives 1 creation, 2 release attempts and nothing held.
    const Case cases[] = {
        {"ax", 1, 1, false},   {"ab", 1, 0, true},      {"abx", 1, 0, true},
        {"abxy", 1, 1, false}, {"abAB", 1, 1, false},   {"abA", 1, 0, true},
        {"aAA", 1, 1, false},  {"aAx", 1, 1, false},    {"Fa", 1, 0, false},
        {"Fafb", 2, 0, true},  {"Fafbxy", 2, 1, false}, {"aRx", 1, 1, true},
        {"aRxb", 1, 1, true},  {"aRxbry", 1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        auto fake = std::make_shared<FakePowerAssertions>();
        auto stopper = SleepStopperState::make(fake);
        std::shared_ptr<SleepStopperToken> a, b;
        for (char step : c.steps) {
            switch (step) {
                case 'a':
                    a = stopper->preventSleep();
                    break;
                case 'b':
                    b = stopper->preventSleep();
                    break;
                case 'A':
                    a->release();
                    break;
                case 'B':
                    b->release();
                    break;
                case 'x':
                    a.reset();
                    break;
                case 'y':
                    b.reset();
                    break;
                case 'F':
                    fake->setCreationFails(true);
                    break;
                case 'f':
                    fake->setCreationFails(false);
                    break;
                case 'R':
                    fake->setReleaseFails(true);
                    break;
                case 'r':
                    fake->setReleaseFails(false);
                    break;
            }
        }
        // "aAA" and "aAx" show that a token releases at most once, whether it is released again or
        // dropped afterwards.
        EXPECT_EQ(static_cast<int>(fake->creations().size()), c.creationAttempts);
        EXPECT_EQ(fake->releaseAttempts(), c.releaseAttempts);
        EXPECT_EQ(stopper->isPreventingSleep(), c.preventing);
        // The fake holds at most the one shared assertion.
        EXPECT_EQ(fake->held().size(), c.preventing ? 1u : 0u);
        for (const auto& creation : fake->creations()) {
            EXPECT_EQ(creation.type, "NoDisplaySleepAssertion");
            EXPECT_EQ(creation.name, "Prevent Sleep");
        }
    }
}

// Under ThreadSanitizer: tokens made, released and dropped on many threads, some dropped on
// another thread than the one that made them while the list changes.
TEST(SleepStopper, TokensFromManyThreadsLeaveNoAssertionBehind) {
    auto fake = std::make_shared<FakePowerAssertions>();
    auto stopper = SleepStopperState::make(fake);
    // keeper keeps the count above zero throughout, so the threads never create or release the
    // assertion themselves.
    auto keeper = stopper->preventSleep();
    std::vector<std::thread> threads;
    std::vector<std::vector<std::shared_ptr<SleepStopperToken>>> handedOver(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                auto token = stopper->preventSleep();
                // Every third token is released early and every fifth is kept past its thread; a
                // token that is both, such as i = 0, holds nothing when handed over.
                if (i % 3 == 0) token->release();
                if (i % 5 == 0) handedOver[t].push_back(std::move(token));
                // This holds on every iteration because keeper is still live.
                EXPECT_TRUE(stopper->isPreventingSleep());
            }
        });
    }
    for (auto& thread : threads) thread.join();
    threads.clear();
    // Handed-over tokens that were not released early, such as i = 5, still hold the assertion
    // after keeper goes.
    keeper.reset();
    for (auto& tokens : handedOver) {
        // Clearing on new threads drops the last tokens away from the threads that made them.
        threads.emplace_back([&tokens] { tokens.clear(); });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(stopper->isPreventingSleep());
    EXPECT_EQ(fake->creations().size(), 1u);
    // One creation and one release serve all 1201 tokens.
    EXPECT_EQ(fake->releaseAttempts(), 1);
    EXPECT_TRUE(fake->held().empty());
}

}  // namespace
}  // namespace corvalo
