#include "platform/tasks/RunLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/tasks/MainExecutor.h"
#include "platform/tasks/ManualExecutor.h"

namespace {

using platform::RunLoop;
using platform::RunLoopSource;

TEST(RunLoop, PerformsSignalledSourcesOfTheModeOnly) {
    auto loop = std::make_shared<RunLoop>();
    std::vector<std::string> performed;
    auto a = std::make_shared<RunLoopSource>([&] { performed.push_back("a"); });
    auto b = std::make_shared<RunLoopSource>([&] { performed.push_back("b"); });
    auto other = std::make_shared<RunLoopSource>([&] { performed.push_back("other"); });
    loop->addSource(a);
    loop->addSource(a);  // a second add changes nothing
    loop->addSource(b);
    loop->addSource(other, "tracking");

    EXPECT_EQ(loop->runUntilIdle(), 0u);
    a->signal();
    a->signal();  // signals do not count up
    other->signal();
    EXPECT_EQ(loop->runUntilIdle(), 1u);
    EXPECT_EQ(performed, std::vector<std::string>{"a"});
    EXPECT_TRUE(other->isSignalled());
    EXPECT_EQ(loop->runUntilIdle("tracking"), 1u);
    EXPECT_EQ(performed, (std::vector<std::string>{"a", "other"}));
}

TEST(RunLoop, ARemovedSourceIsNotPerformedEvenWhenSignalledInTheSamePass) {
    auto loop = std::make_shared<RunLoop>();
    int laterRuns = 0;
    auto later = std::make_shared<RunLoopSource>([&] { ++laterRuns; });
    auto first = std::make_shared<RunLoopSource>([&] { loop->removeSource(later); });
    loop->addSource(first);
    loop->addSource(later);
    first->signal();
    later->signal();

    loop->runUntilIdle();
    EXPECT_EQ(laterRuns, 0);
    EXPECT_FALSE(loop->containsSource(later));
    EXPECT_TRUE(later->isSignalled());  // kept for whichever loop takes it next

    loop->addSource(later);
    loop->runUntilIdle();
    EXPECT_EQ(laterRuns, 1);
    loop->removeSource(later);  // removing twice is harmless
    loop->removeSource(later);
}

TEST(RunLoop, ASourceThatSignalsItselfRunsAgainInTheSamePump) {
    auto loop = std::make_shared<RunLoop>();
    int runs = 0;
    std::shared_ptr<RunLoopSource> source;
    source = std::make_shared<RunLoopSource>([&] {
        if (++runs < 3) source->signal();
    });
    loop->addSource(source);
    source->signal();
    EXPECT_EQ(loop->runUntilIdle(), 3u);
    loop->removeSource(source);  // the source refers to itself through the test only
}

TEST(RunLoop, SignallingPostsOnePumpToTheLoopsExecutor) {
    platform::ManualExecutor executor;
    auto loop = std::make_shared<RunLoop>(&executor);
    int performs = 0;
    auto source = std::make_shared<RunLoopSource>([&] { ++performs; });
    source->signal();
    EXPECT_EQ(executor.pendingCount(), 0u);
    loop->addSource(source);  // a pending signal wakes the loop it joins
    EXPECT_EQ(executor.pendingCount(), 1u);
    source->signal();
    EXPECT_EQ(executor.pendingCount(), 1u);  // the pump waiting takes this signal in too
    EXPECT_EQ(executor.runUntilIdle(), 1u);
    EXPECT_EQ(performs, 1);

    source->signal();  // a pump that ran leaves room for the next
    EXPECT_EQ(executor.runUntilIdle(), 1u);
    EXPECT_EQ(performs, 2);
    loop->removeSource(source);
    source->signal();
    EXPECT_EQ(executor.pendingCount(), 0u);
}

TEST(RunLoop, ASignalFromAnotherThreadIsPerformedByTheMainQueue) {
    platform::MainExecutor& mainQueue = platform::MainExecutor::shared();
    mainQueue.runPending();  // whatever earlier tests left queued
    std::shared_ptr<RunLoop> loop = RunLoop::current();
    bool performed = false;
    auto source = std::make_shared<RunLoopSource>([&] { performed = true; });
    loop->addSource(source);
    std::thread([source] { source->signal(); }).join();
    mainQueue.runUntil([&] { return performed; });
    EXPECT_TRUE(performed);
    EXPECT_FALSE(source->isSignalled());
    loop->removeSource(source);
}

TEST(RunLoop, EachThreadHasItsOwnCurrentLoop) {
    std::shared_ptr<RunLoop> mine = RunLoop::current();
    EXPECT_EQ(mine, RunLoop::current());
    std::shared_ptr<RunLoop> theirs;
    std::thread([&] { theirs = RunLoop::current(); }).join();
    ASSERT_TRUE(theirs);
    EXPECT_NE(mine, theirs);
}

}  // namespace
