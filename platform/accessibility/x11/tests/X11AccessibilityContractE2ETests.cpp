// The X11 backend held to the contract the fake keeps too, on a private Xvfb display with
// openbox, with test clients of our own as the applications.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "AccessibilityContract.h"
#include "e2e/Dispatch.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/X11TestClient.h"
#include "platform/accessibility/x11/X11Accessibility.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Windows.h"

namespace {

using platform::AXElementRef;
using platform::AXObject;
using platform::X11Connection;
using quillary::e2e::PrivateDisplay;
using quillary::e2e::X11TestClient;
using namespace std::chrono_literals;

// How long the window manager may take for anything; the tests poll, so this only bounds a
// failing test.
constexpr auto patience = quillary::e2e::patience;

class X11DesktopDriver {
public:
    // One display per test process: ctest runs each test in a process of its own.
    static void SetUpTestSuite() { display_ = std::make_unique<PrivateDisplay>(); }
    static void TearDownTestSuite() { display_.reset(); }

    std::shared_ptr<platform::Accessibility> accessibility() { return ax_; }
    pid_t application(int n) const { return clients_[n]->pid(); }

    AXElementRef openWindow(int n, const std::string& title, bool closable = true) {
        xcb_window_t window = clients_[n]->openWindow(title);
        if (!closable) clients_[n]->deleteProperty(window, "WM_PROTOCOLS");
        AXElementRef app = ax_->applicationElement(application(n));
        std::optional<AXElementRef> found;
        // Listed, and given the focus that openbox gives a new window a moment later.
        bool settled = eventually([&] {
            for (const AXObject& item : windowsOf(app)) {
                const AXElementRef& element = *item.getIf<AXElementRef>();
                if (ax_->copyAttributeValue(element, "AXTitle").value == AXObject{title}) {
                    found = element;
                }
            }
            return found && windows_.activeWindow() == window;
        });
        EXPECT_TRUE(settled) << title;
        if (!found) throw std::runtime_error("window never listed: " + title);
        windowOf_.emplace(found->id(), std::make_pair(n, window));
        elementOf_.emplace(window, *found);
        return *found;
    }
    void rename(const AXElementRef& element, const std::string& title) {
        auto [n, window] = windowOf_.at(element.id());
        clients_[n]->rename(window, title);
    }
    void destroy(const AXElementRef& element) {
        auto [n, window] = windowOf_.at(element.id());
        clients_[n]->destroy(window);
    }
    void setClosable(const AXElementRef& element, bool closable) {
        auto [n, window] = windowOf_.at(element.id());
        if (closable) {
            clients_[n]->setWords(window, "WM_PROTOCOLS", "ATOM", {"WM_DELETE_WINDOW"});
        } else {
            clients_[n]->deleteProperty(window, "WM_PROTOCOLS");
        }
    }
    bool eventually(const std::function<bool()>& condition) {
        return quillary::e2e::dispatchUntil(*connection_, condition, patience, [this] {
            loop_->runUntilIdle();
            watcher_->dispatchPending();
        });
    }
    // The requests to activate a window that reached the window manager (and every client
    // listening on the root window), as the server has them now.
    std::vector<AXElementRef> activations() {
        watcher_->roundTrip();
        watcher_->dispatchPending();
        return activations_;
    }
    void clearActivations() {
        activations();
        activations_.clear();
    }

private:
    AXObject::Array windowsOf(const AXElementRef& app) {
        auto answer = ax_->copyAttributeValue(app, "AXWindows");
        if (!answer.value || !answer.value->is<AXObject::Array>()) return {};
        return *answer.value->getIf<AXObject::Array>();
    }

    static std::unique_ptr<PrivateDisplay> display_;
    std::shared_ptr<X11Connection> connection_ = X11Connection::open(display_->name());
    std::shared_ptr<platform::Accessibility> ax_ = platform::makeX11Accessibility(connection_);
    platform::X11Windows windows_{*connection_};
    std::unique_ptr<X11TestClient> clients_[2] = {std::make_unique<X11TestClient>(*display_),
                                                  std::make_unique<X11TestClient>(*display_)};
    std::shared_ptr<platform::RunLoop> loop_ = platform::RunLoop::current();
    // Which client's window an element is, and back.
    std::map<std::uint64_t, std::pair<int, xcb_window_t>> windowOf_;
    std::map<xcb_window_t, AXElementRef> elementOf_;
    // A connection of its own that hears the requests sent to the root window.
    std::shared_ptr<X11Connection> watcher_ = [] {
        auto watcher = X11Connection::open(display_->name());
        watcher->selectEvents(watcher->root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
        return watcher;
    }();
    std::vector<AXElementRef> activations_;
    platform::X11Subscription heard_ =
        watcher_->subscribe([this](const xcb_generic_event_t& event) {
            if ((event.response_type & 0x7f) != XCB_CLIENT_MESSAGE) return;
            const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
            if (message.type != watcher_->ewmh()->_NET_ACTIVE_WINDOW) return;
            if (auto known = elementOf_.find(message.window); known != elementOf_.end()) {
                activations_.push_back(known->second);
            }
        });
};

std::unique_ptr<PrivateDisplay> X11DesktopDriver::display_;

}  // namespace

namespace platform::contract {
INSTANTIATE_TYPED_TEST_SUITE_P(X11, AccessibilityContract, X11DesktopDriver);
}  // namespace platform::contract
