/*
 * Tests bundleLocationOfProgram. A program whose path ends in Contents/MacOS/<name> maps to the
 * directory above Contents, whatever the names; any other program maps to its own directory.
 */
#include <gtest/gtest.h>

#include "platform/system/MainBundle.h"

namespace {

using platform::bundleLocationOfProgram;

TEST(MainBundleTests, ABundledProgramLiesInContentsMacOS) {
    const struct {
        const char* program;
        const char* bundle;
    } cases[] = {
        {"/opt/Quillary.app/Contents/MacOS/Quillary", "/opt/Quillary.app"},
        {"/opt/Quillary.app/Contents/MacOS/Lazarel", "/opt/Quillary.app"},
        {"/a b/Any Name/Contents/MacOS/x", "/a b/Any Name"},
        // Outside a bundle: the program's directory.
        {"/usr/bin/quillary", "/usr/bin"},
        {"/opt/Quillary.app/MacOS/Quillary", "/opt/Quillary.app/MacOS"},
        {"/opt/Contents/Quillary", "/opt/Contents"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.program);
        EXPECT_EQ(bundleLocationOfProgram(entry.program), entry.bundle);
    }
}

}  // namespace
