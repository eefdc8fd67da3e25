/*
 * Tests writeData in all four combinations of atomic and withoutOverwriting. Every mode creates a
 * new file; only modes without withoutOverwriting replace an existing one. A refused or failed
 * write throws an NSError that carries the errno and the path. entries checks that the folder
 * holds nothing beyond the expected files.
 */
#include "platform/system/DataWriting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "platform/values/NSError.h"
#include "platform/testing/TestSupport.h"

namespace platform {
namespace {

// Counts the direct entries of folder without recursing, so a leftover temporary file shows up as
// one more entry.
std::size_t entries(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
}

TEST(DataWriting, EveryModeWritesNewFilesAndReplacesOnlyWhereAllowed) {
    struct Case {
        const char* name;
        DataWritingOptions options;
        bool replaces;
    };
    // replaces is true exactly where withoutOverwriting is unset.
    const Case cases[] = {
        {"plain", {}, true},
        {"atomic", {.atomic = true}, true},
        {"withoutOverwriting", {.withoutOverwriting = true}, false},
        {"atomic withoutOverwriting", {.atomic = true, .withoutOverwriting = true}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory for each case, so the first write always creates the file.
        testing::TemporaryDirectory directory;
        const auto path = directory.path() / "file";
        writeData(Data::fromString("first"), path, c.options);
        EXPECT_EQ(testing::readFile(path), "first");
        if (c.replaces) {
            writeData(Data::fromString("2nd"), path, c.options);
            EXPECT_EQ(testing::readFile(path), "2nd");
        } else {
            try {
                writeData(Data::fromString("2nd"), path, c.options);
                ADD_FAILURE() << "an existing file was replaced";
            } catch (const NSError& error) {
                // A refusal to replace is reported as EEXIST in the POSIX domain, with the path
                // under NSFilePath.
                EXPECT_EQ(error.domain(), "NSPOSIXErrorDomain");
                EXPECT_EQ(error.code(), EEXIST);
                EXPECT_EQ(error.userInfo().at("NSFilePath"), path.string());
            }
            // The refused write must leave the first contents in place.
            EXPECT_EQ(testing::readFile(path), "first");
        }
        EXPECT_EQ(entries(directory.path()), 1u) << "a temporary file was left behind";
    }
}

TEST(DataWriting, AFailedWriteNamesThePathAndLeavesNothingBehind) {
    testing::TemporaryDirectory directory;
    for (const bool atomic : {false, true}) {
        // The folder "missing" is never created, so both modes fail before any file can exist.
        const auto path = directory.path() / "missing" / "file";
        try {
            writeData(Data{1, 2, 3}, path, {.atomic = atomic});
            ADD_FAILURE() << "wrote into a missing folder";
        } catch (const NSError& error) {
            EXPECT_EQ(error.code(), ENOENT);
            // The path must appear in the human-readable description.
            EXPECT_NE(error.localizedDescription().find(path.string()), std::string::npos);
        }
    }
    // Zero entries: neither mode created the missing folder or left a temporary file.
    EXPECT_EQ(entries(directory.path()), 0u);
}

}  // namespace
}  // namespace platform
