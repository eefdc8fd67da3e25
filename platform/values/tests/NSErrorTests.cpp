#include "platform/values/NSError.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using platform::NSError;

struct Localized : platform::Error {
    std::string description() const override { return "Localized"; }
    std::optional<std::string> errorDescription() const override { return "what happened"; }
    std::optional<std::string> recoverySuggestion() const override { return "try again"; }
    std::string domain() const override { return "Test.Localized"; }
    std::int64_t code() const override { return 3; }
};

TEST(NSError, DescriptionShowsDomainCodeLocalizedTextAndUserInfo) {
    EXPECT_EQ(NSError("NSPOSIXErrorDomain", 2).description(),
              "Error Domain=NSPOSIXErrorDomain Code=2 \"The operation couldn\u2019t be completed. "
              "(NSPOSIXErrorDomain error 2.)\"");
    NSError withInfo{"D", -1, {{"NSLocalizedDescription", "gone"}, {"A", "x"}}};
    EXPECT_EQ(withInfo.description(),
              "Error Domain=D Code=-1 \"gone\" UserInfo={A=x, NSLocalizedDescription=gone}");
    EXPECT_EQ(withInfo.debugDescription(), withInfo.description());
    EXPECT_EQ(withInfo.errorDescription(), "gone");
    EXPECT_FALSE(withInfo.failureReason().has_value());
}

TEST(NSError, FromAnyCaughtError) {
    NSError original{"Original", 9, {{"k", "v"}}};
    NSError same = NSError::from(std::make_exception_ptr(original));
    EXPECT_EQ(same.domain(), "Original");
    EXPECT_EQ(same.code(), 9);
    EXPECT_EQ(same.userInfo(), original.userInfo());

    NSError localized = NSError::from(std::make_exception_ptr(Localized{}));
    EXPECT_EQ(
        localized.description(),
        "Error Domain=Test.Localized Code=3 \"what happened\" UserInfo={NSLocalizedDescription="
        "what happened, NSLocalizedRecoverySuggestion=try again}");
    EXPECT_EQ(localized.recoverySuggestion(), "try again");

    NSError standard = NSError::from(std::make_exception_ptr(std::invalid_argument("bad")));
    EXPECT_EQ(standard.domain(), "std::invalid_argument");
    EXPECT_EQ(standard.code(), 1);
    EXPECT_EQ(standard.localizedDescription(), "bad");

    NSError other = NSError::from(std::make_exception_ptr(42));
    EXPECT_EQ(other.domain(), "int");
    EXPECT_TRUE(other.userInfo().empty());
}

}  // namespace
