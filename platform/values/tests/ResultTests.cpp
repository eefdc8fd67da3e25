#include "platform/values/Result.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(Result, SuccessAndFailure) {
    auto success = platform::Result<std::string>::success("value");
    EXPECT_TRUE(success.isSuccess());
    EXPECT_EQ(success.value(), "value");
    EXPECT_EQ(std::move(success).get(), "value");

    std::runtime_error original{"boom"};
    auto failure = platform::Result<std::string>::failure(std::make_exception_ptr(original));
    EXPECT_TRUE(failure.isFailure());
    EXPECT_THROW(failure.get(), std::runtime_error);

    auto typed = platform::Result<int, std::string>::failure("typed");
    EXPECT_EQ(typed.error(), "typed");
    EXPECT_THROW(typed.get(), std::string);
    EXPECT_EQ((platform::Result<int, int>::success(1)), (platform::Result<int, int>::success(1)));
    EXPECT_NE((platform::Result<int, int>::success(1)), (platform::Result<int, int>::failure(1)));

    auto done = platform::Result<void>::success();
    EXPECT_TRUE(done.isSuccess());
    done.get();
}

}  // namespace
