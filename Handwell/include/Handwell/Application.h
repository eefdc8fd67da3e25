#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "Handwell/Observer.h"
#include "Handwell/UIElement.h"
#include "platform/desktop/RunningApplication.h"

namespace handwell {

class Desktop;

// The accessibility element of one running application: the root of its windows, the
// element whose "AXFrontmost" brings it forward, and the process its observers watch.
// An application element outlives its process; calls on it then fail with the desktop's
// code.
class Application : public UIElement {
public:
    class Window;

    using UIElement::UIElement;

    // Nothing for a terminated application or a negative process identifier.
    static std::shared_ptr<Application> make(const Desktop& desktop,
                                             const platform::RunningApplication& application);
    // Nothing when no running application has this process identifier.
    static std::shared_ptr<Application> make(const Desktop& desktop, pid_t pid);
    // Every running application that may take part in the desktop (activation policy
    // other than prohibited), in the workspace's order.
    static std::vector<std::shared_ptr<Application>> all(const Desktop& desktop);
    // Every running application with exactly this bundle identifier, whatever its policy.
    static std::vector<std::shared_ptr<Application>> allForBundleID(
        const Desktop& desktop, std::string_view bundleIdentifier);

    // An observer of this application's process, or nothing when the process is gone.
    // Any other failure is printed and gives nothing as well.
    std::shared_ptr<Observer> createObserver(Observer::Callback callback) const;
    std::shared_ptr<Observer> createObserverWithInfo(Observer::CallbackWithInfo callback) const;

    // Every element of "AXWindows", in the application's order, whatever its role; nothing
    // when the application has no such attribute.
    std::optional<std::vector<std::shared_ptr<Window>>> windows() const;

private:
    static std::shared_ptr<Application> forProcess(const Desktop& desktop, pid_t pid);
    template <class Make>
    std::shared_ptr<Observer> makeObserver(const Make& make) const;
};

}  // namespace handwell

#include "Handwell/Window.h"
