#include <gtest/gtest.h>

#include <memory>

#include "platform/base/UserDefaults.h"
#include "platform/testing/TestSupport.h"

namespace {

// Every test of this binary that reaches the standard defaults domain (DefaultsManager::shared,
// the migrations) works in a temporary directory, never in the user's configuration.
class DefaultsTestEnvironment : public testing::Environment {
public:
    void SetUp() override {
        directory_ = std::make_unique<platform::testing::TemporaryDirectory>();
        platform::UserDefaults::setStandard(
            std::make_shared<platform::UserDefaults>(directory_->path(), "com.corvalo.tests"));
    }
    void TearDown() override { directory_.reset(); }

private:
    std::unique_ptr<platform::testing::TemporaryDirectory> directory_;
};

[[maybe_unused]] const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new DefaultsTestEnvironment);

}  // namespace
