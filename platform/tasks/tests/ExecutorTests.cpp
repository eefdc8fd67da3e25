#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Probe.h"
#include "platform/tasks/MainExecutor.h"
#include "platform/tasks/ManualExecutor.h"
#include "platform/tasks/ThreadPool.h"

namespace platform {
namespace {

TEST(ThreadPool, RunsHigherPrioritiesFirstAndEachInArrivalOrder) {
    ThreadPool pool{1};
    std::promise<void> gate;
    std::latch gateEntered{1};
    pool.post([&] {
        gateEntered.count_down();
        gate.get_future().wait();
    });
    gateEntered.wait();  // the only worker is now busy: everything below queues up

    std::mutex mutex;
    std::vector<int> order;
    std::latch finished{6};
    auto record = [&](int id) {
        return [&, id] {
            {
                std::lock_guard guard{mutex};
                order.push_back(id);
            }
            finished.count_down();
        };
    };
    pool.post(record(1), TaskPriority::background);
    pool.post(record(2), TaskPriority::low);
    pool.post(record(3), TaskPriority::medium);
    pool.post(record(4), TaskPriority::high);
    pool.post(record(5), TaskPriority::medium);
    pool.post(record(6), TaskPriority::high);
    gate.set_value();
    finished.wait();
    EXPECT_EQ(order, (std::vector<int>{4, 6, 3, 5, 2, 1}));
}

TEST(ThreadPool, DestructionRunsWhatIsQueuedAndJobsMayOwnMoveOnlyState) {
    auto counter = std::make_shared<std::atomic<int>>(0);
    {
        ThreadPool pool{3};
        for (int i = 0; i < 100; ++i) {
            pool.post([counter, owned = std::make_unique<int>(1)] { *counter += *owned; });
        }
    }
    EXPECT_EQ(*counter, 100);
}

// exit() in a job runs the static destructors on that worker, the shared pool's among them: it
// must join the other workers only, and the process end with the status given.
TEST(ThreadPool, ExitFromAJobOfTheSharedPoolEndsTheProcessWithItsStatus) {
    const testing::ProbeRun run = testing::runProbe("exit-from-worker");
    ASSERT_TRUE(run.status.has_value()) << "the process did not end";
    EXPECT_TRUE(WIFEXITED(*run.status)) << "ended by signal " << WTERMSIG(*run.status);
    EXPECT_EQ(WEXITSTATUS(*run.status), 7);
}

TEST(ThreadPool, AJobMayDestroyItsOwnPool) {
    std::promise<void> destroyed;
    std::promise<void> release;
    auto pool = std::shared_ptr<ThreadPool>(new ThreadPool{3}, [&destroyed](ThreadPool* gone) {
        delete gone;
        destroyed.set_value();
    });
    // The job holds the last owner, and lets go of it when it ends, on its worker.
    pool->post([owner = pool, wait = release.get_future().share()] { wait.wait(); });
    pool.reset();
    release.set_value();
    EXPECT_EQ(destroyed.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the pool was not destroyed";
}

TEST(ManualExecutor, RunsInArrivalOrderOnlyWhenAsked) {
    ManualExecutor executor;
    std::vector<int> order;
    executor.post([&] {
        order.push_back(1);
        executor.post([&] { order.push_back(3); });
    });
    executor.post([&] { order.push_back(2); }, TaskPriority::high);  // priority is ignored
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(executor.pendingCount(), 2u);

    EXPECT_EQ(executor.runPending(), 2u);  // not the job posted meanwhile
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(executor.runUntilIdle(), 1u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(executor.runOne());
}

TEST(MainExecutor, RunsJobsPostedFromOtherThreadsUntilStopped) {
    MainExecutor& main = MainExecutor::shared();
    EXPECT_TRUE(MainExecutor::isMainThread());

    std::vector<int> seen;
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&main, &seen, t] {
            EXPECT_FALSE(MainExecutor::isMainThread());
            for (int i = 0; i < 50; ++i) {
                main.post([&seen, t, i] { seen.push_back(t * 100 + i); });
            }
        });
    }
    for (auto& poster : posters) poster.join();
    main.post([&main] { main.stop(); });
    main.run();

    ASSERT_EQ(seen.size(), 200u);
    // Each thread's jobs ran in the order that thread posted them.
    for (int t = 0; t < 4; ++t) {
        int last = -1;
        for (int value : seen) {
            if (value / 100 == t) {
                EXPECT_GT(value % 100, last);
                last = value % 100;
            }
        }
    }
}

TEST(MainExecutor, RunUntilSleepsUntilAJobMakesTheConditionTrue) {
    MainExecutor& main = MainExecutor::shared();
    std::atomic<bool> done{false};
    std::thread worker{[&] {
        done = true;
        main.post([] {});  // lets the loop look again
    }};
    main.runUntil([&] { return done.load(); });
    worker.join();
    main.runUntilIdle();
}

TEST(MainExecutor, WakeUpHandlerIsCalledOnThePostingThread) {
    MainExecutor main;
    std::mutex mutex;
    std::vector<std::thread::id> callers;
    main.setWakeUpHandler([&] {
        std::lock_guard guard{mutex};
        callers.push_back(std::this_thread::get_id());
    });
    std::thread::id posterId;
    std::thread poster{[&] {
        posterId = std::this_thread::get_id();
        main.post([] {});
    }};
    poster.join();
    main.post([] {});
    EXPECT_EQ(callers, (std::vector{posterId, std::this_thread::get_id()}));
    EXPECT_EQ(main.runPending(), 2u);

    main.setWakeUpHandler({});
    main.post([] {});
    EXPECT_EQ(callers.size(), 2u);
    main.runUntilIdle();
}

}  // namespace
}  // namespace platform
