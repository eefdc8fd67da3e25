#include "Corvalo/EnvironmentManager.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using corvalo::EnvironmentManager;

// Each test case runs in its own process under ctest, so changing the environment here touches
// no other test.
class EnvironmentManagerTest : public testing::Test {
protected:
    EnvironmentManager& environment = EnvironmentManager::shared();
};

TEST_F(EnvironmentManagerTest, SetEmptyAndUnsetVariablesDiffer) {
    ASSERT_EQ(setenv("CORVALO_TEST_EMPTY", "", 1), 0);
    ASSERT_EQ(unsetenv("CORVALO_TEST_UNSET"), 0);
    EXPECT_EQ(environment.getVar("CORVALO_TEST_EMPTY"), "");
    EXPECT_EQ(environment.getVar("CORVALO_TEST_UNSET"), std::nullopt);

    // Nothing is cached: a change between two reads is seen by the second.
    ASSERT_EQ(setenv("CORVALO_TEST_UNSET", "now set", 1), 0);
    EXPECT_EQ(environment["CORVALO_TEST_UNSET"], "now set");
}

TEST_F(EnvironmentManagerTest, KeysMatchNamesExactly) {
    ASSERT_EQ(setenv("HOME", "/tmp/corvalo-home", 1), 0);
    EXPECT_EQ(environment[EnvironmentManager::Key::home], "/tmp/corvalo-home");
    EXPECT_EQ(environment["HOME"], environment[EnvironmentManager::Key::home]);
    EXPECT_EQ(EnvironmentManager::Key{"HOME"}, EnvironmentManager::Key::home);
    EXPECT_EQ(environment["home"], std::nullopt);

    // A name containing '=' names no variable, even where an entry starts with that text.
    ASSERT_EQ(setenv("CORVALO_TEST", "a=b", 1), 0);
    EXPECT_EQ(environment["CORVALO_TEST=a"], std::nullopt);
}

TEST_F(EnvironmentManagerTest, PredefinedKeysNameTheStandardVariables) {
    EXPECT_EQ(EnvironmentManager::Key::path.rawValue, "PATH");
    EXPECT_EQ(EnvironmentManager::Key::tmpdir.rawValue, "TMPDIR");
    EXPECT_EQ(EnvironmentManager::Key::cfUserTextEncoding.rawValue, "__CF_USER_TEXT_ENCODING");
    EXPECT_EQ(&EnvironmentManager::shared(), &environment);
}

}  // namespace
