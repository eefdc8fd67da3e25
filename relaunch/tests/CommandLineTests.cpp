#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Lazarel/CommandLine.h"

namespace {

using lazarel::Lazarel;
using lazarel::parseCommandLine;
using lazarel::parseProcessID;

TEST(CommandLineTests, ProcessIDsAreDecimal32BitIntegersOnly) {
    const struct {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"4242", 4242},
        {"010", 10},  // leading zeros are decimal, not octal
        {"+7", 7},
        {"-1", -1},
        {"0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"0x10", std::nullopt},
        {"0o10", std::nullopt},
        {"1e3", std::nullopt},
        {" 42", std::nullopt},
        {"42 ", std::nullopt},
        {"4 2", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"٣", std::nullopt},  // a digit of another script
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.text);
        EXPECT_EQ(parseProcessID(entry.text), entry.value);
    }
}

TEST(CommandLineTests, ReadsBothOptionsInAnyOrderAndForm) {
    const std::filesystem::path here = std::filesystem::current_path();
    const struct {
        std::vector<std::string> arguments;
        std::int32_t pid;
        std::filesystem::path app;
    } cases[] = {
        {{"--watch-pid", "4242", "--app", "/Applications/Quillary.app"},
         4242,
         "/Applications/Quillary.app"},
        {{"--app", "/a/Quillary.app", "--watch-pid", "010"}, 10, "/a/Quillary.app"},
        {{"--watch-pid=7", "--app=/a b/Q.app"}, 7, "/a b/Q.app"},
        // A trailing separator is kept: the path names a directory in so many words.
        {{"--watch-pid", "1", "--app", "/a/Quillary.app/"}, 1, "/a/Quillary.app/"},
        // A relative path is taken from the working directory.
        {{"--watch-pid", "1", "--app", "Q.app"}, 1, here / "Q.app"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.arguments.front() + " " + entry.arguments.back());
        std::ostringstream out;
        std::ostringstream err;
        const auto parsed = parseCommandLine(entry.arguments, out, err);
        ASSERT_TRUE(std::holds_alternative<Lazarel>(parsed));
        EXPECT_EQ(std::get<Lazarel>(parsed).watchPID, entry.pid);
        EXPECT_EQ(std::get<Lazarel>(parsed).app, entry.app);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(), "");
    }
    std::ostringstream out;
    std::ostringstream err;
    const auto parsed = parseCommandLine({"--watch-pid", "1", "--app", "/Q.app/"}, out, err);
    EXPECT_FALSE(std::get<Lazarel>(parsed).app.has_filename());
}

}  // namespace
