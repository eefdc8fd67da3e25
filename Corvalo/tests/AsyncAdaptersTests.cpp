#include "Corvalo/AsyncAdapters.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "platform/tasks/SyncWait.h"
#include "platform/tasks/ThreadPool.h"

namespace {

using platform::Task;

struct WrappedError : corvalo::TypedWrappingError<WrappedError, std::string> {
    std::string context;
    static WrappedError wrapping(std::exception_ptr) { return {}; }
    static WrappedError wrap(std::exception_ptr, std::string context) {
        WrappedError error;
        error.context = std::move(context);
        return error;
    }
    std::string description() const override { return "WrappedError: " + context; }
};

TEST(AsyncAdapters, AsyncWithReturnsTheChangedCopyOrDropsIt) {
    auto grow = [](std::string& text) -> Task<void> {
        text += "!";
        co_return;
    };
    EXPECT_EQ(platform::syncWait(corvalo::asyncWith(std::string{"hi"}, grow)), "hi!");

    auto fail = [](std::string&) -> Task<void> { throw std::runtime_error{"no"}; };
    EXPECT_THROW(platform::syncWait(corvalo::asyncWith(std::string{"hi"}, fail)),
                 std::runtime_error);
}

TEST(AsyncAdapters, WrapAsyncTurnsTheOutcomeIntoAValue) {
    auto five = []() -> Task<int> { co_return 5; };
    auto ok = platform::syncWait(corvalo::wrapAsync(five));
    ASSERT_TRUE(ok.isSuccess());
    EXPECT_EQ(ok.value(), 5);

    auto boom = []() -> Task<void> { throw std::runtime_error{"boom"}; };
    auto failed = platform::syncWait(corvalo::wrapAsync(boom));
    ASSERT_TRUE(failed.isFailure());
    EXPECT_EQ(platform::describe(failed.error()), "boom");
}

TEST(AsyncAdapters, CaptureAnyErrorAsyncConvertsOnTheIsolationExecutor) {
    platform::ThreadPool isolation{1};
    auto threadOf = []() -> Task<std::thread::id> { co_return std::this_thread::get_id(); };
    const auto isolationThread = platform::syncWait(threadOf, isolation);

    std::thread::id convertedOn;
    const WrappedError::ContextMaker context = [&](const std::exception_ptr&) {
        convertedOn = std::this_thread::get_id();
        return std::string{"saving"};
    };
    auto foreign = []() -> Task<int> { throw std::runtime_error{"io"}; };
    try {
        platform::syncWait(
            corvalo::captureAnyErrorAsync<WrappedError>(&isolation, context, foreign));
        FAIL() << "nothing was raised";
    } catch (const WrappedError& error) {
        EXPECT_EQ(error.context, "saving");
        EXPECT_EQ(convertedOn, isolationThread);
    }

    auto value = []() -> Task<int> { co_return 7; };
    EXPECT_EQ(platform::syncWait(corvalo::captureAnyErrorAsync<WrappedError>(nullptr, value)), 7);

    // An error of the adopting type passes through untouched.
    auto own = []() -> Task<void> {
        WrappedError error;
        error.context = "own";
        throw error;
    };
    try {
        platform::syncWait(corvalo::captureAnyErrorAsync<WrappedError>(nullptr, context, own));
        FAIL() << "nothing was raised";
    } catch (const WrappedError& error) {
        EXPECT_EQ(error.context, "own");
    }
}

}  // namespace
