#include "Corvalo/MutexLock.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Destroying a lock reports whether its mutex was still held: glibc refuses to destroy a held
// default mutex with EBUSY, and the lock prints one line about it.
std::string outputOfDestroying(std::unique_ptr<corvalo::MutexLock> lock) {
    testing::internal::CaptureStdout();
    lock.reset();
    return testing::internal::GetCapturedStdout();
}

struct BodyFailure : std::runtime_error {
    explicit BodyFailure(int id) : std::runtime_error("body failed"), id(id) {}
    int id;
};

TEST(MutexLock, WithLockReturnsTheBodysValueAndReleases) {
    auto lock = std::make_unique<corvalo::MutexLock>();
    EXPECT_EQ(lock->withLock([] { return std::string{"value"}; }), "value");
    EXPECT_EQ(outputOfDestroying(std::move(lock)), "");
}

TEST(MutexLock, WithLockPassesTheVeryErrorOnAndReleases) {
    auto lock = std::make_unique<corvalo::MutexLock>();
    try {
        lock->withLock([]() -> int { throw BodyFailure{42}; });
        FAIL() << "the body's error did not reach the caller";
    } catch (const BodyFailure& error) {
        EXPECT_EQ(error.id, 42);
    }
    EXPECT_EQ(outputOfDestroying(std::move(lock)), "");
}

TEST(MutexLock, DestroyingAHeldLockPrintsOnceAndStillReleasesTheObject) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "ThreadSanitizer stops the process on destroying a held mutex";
#endif
    auto lock = std::make_unique<corvalo::MutexLock>();
    lock->lock();
    // The object is freed all the same; the leak checker of the sanitizer build would say so.
    EXPECT_EQ(outputOfDestroying(std::move(lock)), "Failed to destroy mutex lock.\n");
}

TEST(MutexLock, DebugModeStartsFalseAndChangesNothing) {
    auto lock = std::make_unique<corvalo::MutexLock>();
    EXPECT_FALSE(lock->debugMode());
    lock->setDebugMode(true);
    EXPECT_TRUE(lock->debugMode());
    lock->lock();
    lock->unlock();
    EXPECT_EQ(lock->withLock([] { return 7; }), 7);
    EXPECT_EQ(outputOfDestroying(std::move(lock)), "");
}

TEST(MutexLock, SerialisesBodiesAcrossThreads) {
    corvalo::MutexLock lock;
    long counter = 0;
    constexpr int threads = 4;
    constexpr int rounds = 20000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                lock.withLock([&] { counter = counter + 1; });
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(counter, long{threads} * rounds);
}

}  // namespace
