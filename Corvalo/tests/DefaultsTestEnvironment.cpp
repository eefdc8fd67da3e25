#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/system/UserDefaults.h"
#include "platform/testing/TestSupport.h"

namespace {

// Names the directory to the processes this binary starts of itself.
constexpr const char* inheritedDirectory = "CORVALO_TESTS_DEFAULTS_DIRECTORY";

// Every test of this binary that reaches the standard defaults domain (DefaultsManager::shared,
// the migrations) works in a temporary directory, never in the user's configuration. A process
// that this binary starts of itself (a death test's child, a helper run) uses its parent's
// directory: it ends without tearing down, and a directory of its own would stay behind.
class DefaultsTestEnvironment : public testing::Environment {
public:
    void SetUp() override {
        std::filesystem::path path;
        if (const char* inherited = std::getenv(inheritedDirectory)) {
            path = inherited;
        } else {
            directory_ = std::make_unique<platform::testing::TemporaryDirectory>();
            path = directory_->path();
            setenv(inheritedDirectory, path.c_str(), 1);
        }
        platform::UserDefaults::setStandard(
            std::make_shared<platform::UserDefaults>(path, "com.corvalo.tests"));
    }
    void TearDown() override {
        if (!directory_) return;
        unsetenv(inheritedDirectory);
        directory_.reset();
    }

private:
    std::unique_ptr<platform::testing::TemporaryDirectory> directory_;
};

[[maybe_unused]] const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new DefaultsTestEnvironment);

}  // namespace
