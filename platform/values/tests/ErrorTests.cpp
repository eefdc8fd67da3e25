#include "platform/values/Error.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

struct ParseError : platform::Error {
    std::string description() const override { return "ParseError: bad input"; }
};

TEST(Error, WhatAndDescribeUseTheDescription) {
    ParseError error;
    EXPECT_STREQ(error.what(), "ParseError: bad input");
    EXPECT_EQ(platform::describe(std::make_exception_ptr(error)), "ParseError: bad input");
    EXPECT_EQ(platform::describe(std::make_exception_ptr(std::runtime_error("boom"))), "boom");
    EXPECT_EQ(platform::describe(std::make_exception_ptr(42)), "unknown error");
}

TEST(Error, DomainDefaultsToTheTypeName) {
    EXPECT_EQ(ParseError{}.domain(), "(anonymous namespace)::ParseError");
    EXPECT_FALSE(ParseError{}.errorDescription().has_value());
}

}  // namespace
