// The fake desktop held to the contract the X11 backend keeps too.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AccessibilityContract.h"
#include "platform/accessibility/fake/FakeAccessibility.h"

namespace {

using platform::AXElementRef;
using platform::AXObject;

// Plays the applications as a desktop's would: windows come with the buttons a window
// manager gives them, and each change an application makes is announced.
class FakeDesktopDriver {
public:
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}

    FakeDesktopDriver() {
        for (pid_t pid : pids_) fake_->addApplication(pid);
    }

    std::shared_ptr<platform::Accessibility> accessibility() { return fake_; }
    pid_t application(int n) const { return pids_[n]; }

    AXElementRef openWindow(int n, const std::string& title, bool closable = true) {
        AXElementRef window = fake_->addWindow(application(n), title);
        fake_->addWindowButtons(window, closable);
        fake_->post(window, "AXWindowCreated");
        return window;
    }
    void rename(const AXElementRef& window, const std::string& title) {
        fake_->setAttribute(window, "AXTitle", AXObject{title});
        fake_->post(window, "AXTitleChanged");
    }
    void destroy(const AXElementRef& window) {
        fake_->destroyElement(window);
        fake_->post(window, "AXUIElementDestroyed");
    }
    void setClosable(const AXElementRef& window, bool closable) {
        const auto button = fake_->copyAttributeValue(window, "AXCloseButton").value;
        fake_->setAttribute(*button->getIf<AXElementRef>(), "AXEnabled", AXObject{closable});
        fake_->post(window, "AXLayoutChanged");
    }
    std::vector<AXElementRef> activations() { return fake_->activations(); }
    void clearActivations() { fake_->clearActivations(); }
    // The fake changes only when asked; what it has to say waits on the run loop.
    bool eventually(const std::function<bool()>& condition) {
        platform::RunLoop::current()->runUntilIdle();
        return condition();
    }

private:
    const pid_t pids_[2] = {10, 11};
    std::shared_ptr<platform::FakeAccessibility> fake_ = platform::FakeAccessibility::make();
};

}  // namespace

namespace platform::contract {
INSTANTIATE_TYPED_TEST_SUITE_P(Fake, AccessibilityContract, FakeDesktopDriver);
}  // namespace platform::contract
