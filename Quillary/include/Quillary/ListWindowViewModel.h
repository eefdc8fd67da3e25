#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Handwell/Application.h"
#include "Handwell/Desktop.h"
#include "Handwell/Observer.h"
#include "Quillary/AppsMonitor.h"
#include "Quillary/InteractionController.h"
#include "Quillary/Observed.h"
#include "Quillary/Sleep.h"
#include "platform/tasks/Executor.h"
#include "platform/tasks/RunLoop.h"
#include "platform/tasks/Spawn.h"
#include "platform/values/Cancellable.h"
#include "platform/desktop/Workspace.h"

namespace quillary {

// What the list panel shows: the selected application's windows, or why they cannot be
// listed. It keeps one accessibility observer on the selected application, so the list
// follows new, miniaturized and re-ordered windows, and closed, moved and retitled ones. While
// the panel shows, a burst of notifications (windows opening and closing by the dozen, a
// counter in a title) makes one refresh once the run loop has delivered all of it, and at most
// one a frame (frameInterval). While it is hidden, they are only noted: the next showing lists
// them (hasUnfollowedChanges), so what nothing shows costs nothing. The panel is the window of
// the interaction controller's window controller.
//
// The selection starts at the desktop's file viewer. Where none runs, it starts at the
// frontmost application of the panel's menu, or at none: then the list is empty and the menu
// still offers every application, and the next showing of the panel chooses as start did.
// When the selected application quits, the selection moves to the file viewer, else to the
// first application of the menu, else to none.
//
// Every assignment of state, observers or app is announced, equal or not. Main thread only.
class ListWindowViewModel : public std::enable_shared_from_this<ListWindowViewModel> {
    struct Passkey {};

public:
    using Window = std::shared_ptr<handwell::Application::Window>;

    // The listing succeeded: the kept windows in the application's order, the menu's
    // applications at the time of the listing, and the application listed (none while nothing
    // is selected).
    struct Windows {
        std::vector<Window> windows;
        AppsMonitor::RunningApps apps;
        AppsMonitor::Application selectedApp;
    };
    // Windows, or the failure of the listing (needPermission while the process is not
    // trusted).
    using State = std::variant<Windows, InteractionController::Error>;

    struct SelectedApp {
        AppsMonitor::Application runningApp;
        std::shared_ptr<handwell::Application> axApp;
    };

    // The least time from one refresh that notifications bring about to the next: a frame of
    // the screen.
    static constexpr std::chrono::milliseconds frameInterval{16};

    // Selects the file viewer (or what stands in for it), refreshes and starts observing. The
    // frames are waited for with `sleep` in tasks on `mainExecutor`.
    static std::shared_ptr<ListWindowViewModel> make(
        std::shared_ptr<InteractionController> interactionController,
        std::shared_ptr<AppsMonitor> appsMonitor, std::shared_ptr<platform::Workspace> workspace,
        std::shared_ptr<const handwell::Desktop> desktop, std::string fileViewerBundleIdentifier,
        platform::Executor& mainExecutor, Sleep sleep = sleepOnBootClock);
    ~ListWindowViewModel();
    ListWindowViewModel(Passkey, std::shared_ptr<InteractionController> interactionController,
                        std::shared_ptr<AppsMonitor> appsMonitor,
                        std::shared_ptr<platform::Workspace> workspace,
                        std::shared_ptr<const handwell::Desktop> desktop,
                        std::string fileViewerBundleIdentifier, platform::Executor& mainExecutor,
                        Sleep sleep);

    const State& state() const { return state_.get(); }
    const std::vector<std::shared_ptr<handwell::Observer>>& observers() const {
        return observers_.get();
    }
    const std::optional<SelectedApp>& app() const { return app_.get(); }
    [[nodiscard]] platform::Cancellable observeState(std::function<void()> observer) const {
        return state_.observe(std::move(observer));
    }
    [[nodiscard]] platform::Cancellable observeObservers(std::function<void()> observer) const {
        return observers_.observe(std::move(observer));
    }
    [[nodiscard]] platform::Cancellable observeApp(std::function<void()> observer) const {
        return app_.observe(std::move(observer));
    }

    const std::shared_ptr<InteractionController>& interactionController() const {
        return interactionController_;
    }
    const std::shared_ptr<AppsMonitor>& appsMonitor() const { return appsMonitor_; }

    // Lists the selected application's windows into state, keeping those whose role reads
    // "AXWindow" and whose title is not empty. With nothing selected the trust is still
    // checked: the list is then empty, or needPermission.
    void refresh();
    // Observes the selected application; notifications refresh while the panel shows (see
    // above). A failure is printed ("Error observing: " and the error) and leaves the
    // observers as they are.
    void observe();
    // Selects the application, replacing the observer, and refreshes. Nothing changes when no
    // accessibility element can be had for it.
    void selectApp(const AppsMonitor::Application& application);
    // While nothing is selected, selects what start would have (the file viewer when it runs,
    // else the frontmost application of the menu), refreshes and observes. Whether it selected
    // one; with one selected already, it changes nothing.
    bool selectStartingAppIfNone();
    // Whether notifications have come since the last listing that it has not followed yet, or
    // the observers hold some still to deliver, or the applications have changed since.
    bool hasUnfollowedChanges() const;

private:
    void start();
    // What start selects: the file viewer, else the frontmost application of the menu.
    std::optional<SelectedApp> startingSelection() const;
    // Asks for a refresh once the observers have delivered what they hold, if the panel
    // shows; notes it otherwise.
    void refreshSoon();
    void refreshIfDue();
    // Whether the panel shows the list now.
    bool isShown() const;
    // The frame that a refresh begins: refreshes that notifications bring about wait for its
    // end.
    void beginFrame();
    void frameEnded();
    // Whether an observer has deliveries left for this pass of the run loop.
    bool observersHaveDeliveries() const;
    void selectedAppTerminated();
    void stopObservers();
    // The file viewer when it runs, else the first application of the menu.
    AppsMonitor::Application replacementSelection() const;
    AppsMonitor::Application runningFileViewer() const;

    std::shared_ptr<InteractionController> interactionController_;
    std::shared_ptr<AppsMonitor> appsMonitor_;
    std::shared_ptr<platform::Workspace> workspace_;
    std::shared_ptr<const handwell::Desktop> desktop_;
    std::string fileViewerBundleIdentifier_;

    Observed<State> state_;
    Observed<std::vector<std::shared_ptr<handwell::Observer>>> observers_;
    Observed<std::optional<SelectedApp>> app_;
    platform::Cancellable terminations_;
    // Performed by the run loop after the observers' sources, while a refresh is due.
    std::shared_ptr<platform::RunLoopSource> pendingRefresh_;
    std::shared_ptr<platform::RunLoop> runLoop_;
    bool refreshDue_ = false;
    platform::Executor& mainExecutor_;
    Sleep sleep_;
    // The end of the frame that the last refresh began, while it is awaited.
    std::optional<platform::JoinHandle<void>> frame_;
};

// Whether the state is the failure to list for want of the permission.
bool needsPermission(const ListWindowViewModel::State& state);

}  // namespace quillary
