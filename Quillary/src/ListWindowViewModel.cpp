#include "Quillary/ListWindowViewModel.h"

#include "Handwell/AttributeName.h"
#include "Handwell/RoleName.h"
#include "Handwell/UIElement.h"
#include "Quillary/Console.h"

namespace quillary {
namespace {

// A role that cannot be read, or a title that is missing or cannot be read, is not listed.
bool isListed(const handwell::UIElement::AttributeValues& window) {
    if (window.get<std::string>(handwell::AttributeName::role) !=
        handwell::RoleName::window.rawValue) {
        return false;
    }
    const std::optional<std::string> title = window.get<std::string>(handwell::AttributeName::title);
    return title && !title->empty();
}

// The applications of the panel's menu, in its order: favourites, then the others.
std::vector<AppsMonitor::Application> menuApplications(const AppsMonitor::RunningApps& apps) {
    std::vector<AppsMonitor::Application> listed;
    for (AppsMonitor::AppGrouping group :
         {AppsMonitor::AppGrouping::favorite, AppsMonitor::AppGrouping::track}) {
        auto found = apps.find(group);
        if (found == apps.end()) continue;
        listed.insert(listed.end(), found->second.begin(), found->second.end());
    }
    return listed;
}

}  // namespace

std::shared_ptr<ListWindowViewModel> ListWindowViewModel::make(
    std::shared_ptr<InteractionController> interactionController,
    std::shared_ptr<AppsMonitor> appsMonitor, std::shared_ptr<platform::Workspace> workspace,
    std::shared_ptr<const handwell::Desktop> desktop, std::string fileViewerBundleIdentifier,
    platform::Executor& mainExecutor, Sleep sleep) {
    auto model = std::make_shared<ListWindowViewModel>(
        Passkey{}, std::move(interactionController), std::move(appsMonitor), std::move(workspace),
        std::move(desktop), std::move(fileViewerBundleIdentifier), mainExecutor, std::move(sleep));
    model->start();
    return model;
}

ListWindowViewModel::ListWindowViewModel(
    Passkey, std::shared_ptr<InteractionController> interactionController,
    std::shared_ptr<AppsMonitor> appsMonitor, std::shared_ptr<platform::Workspace> workspace,
    std::shared_ptr<const handwell::Desktop> desktop, std::string fileViewerBundleIdentifier,
    platform::Executor& mainExecutor, Sleep sleep)
    : interactionController_(std::move(interactionController)),
      appsMonitor_(std::move(appsMonitor)),
      workspace_(std::move(workspace)),
      desktop_(std::move(desktop)),
      fileViewerBundleIdentifier_(std::move(fileViewerBundleIdentifier)),
      state_(Windows{{}, appsMonitor_->runningApps(), workspace_->currentApplication()}),
      mainExecutor_(mainExecutor),
      sleep_(std::move(sleep)) {}

ListWindowViewModel::~ListWindowViewModel() {
    if (runLoop_) runLoop_->removeSource(pendingRefresh_);
    // A frame still awaited ends now rather than outlive the model.
    if (frame_) frame_->cancel();
}

void ListWindowViewModel::start() {
    std::weak_ptr<ListWindowViewModel> weak = weak_from_this();
    pendingRefresh_ = std::make_shared<platform::RunLoopSource>([weak] {
        if (auto self = weak.lock()) self->refreshIfDue();
    });
    runLoop_ = platform::RunLoop::current();
    runLoop_->addSource(pendingRefresh_);
    terminations_ = workspace_->observeTerminations(
        [weak](const std::shared_ptr<platform::RunningApplication>& application) {
            auto self = weak.lock();
            if (!self || !self->app() || self->app()->runningApp != application) return;
            self->selectedAppTerminated();
        });

    // Without an application to select: nothing to list, and none to name in the panel.
    if (!selectStartingAppIfNone()) refresh();
}

std::optional<ListWindowViewModel::SelectedApp> ListWindowViewModel::startingSelection() const {
    // The file viewer's element is made directly, not taken from the monitor's cache.
    if (AppsMonitor::Application viewer = runningFileViewer()) {
        if (auto element = handwell::Application::make(*desktop_, *viewer)) {
            return SelectedApp{viewer, element};
        }
    }
    // Without a file viewer (a desktop may have none running), the application the user is in,
    // when the menu lists it.
    AppsMonitor::Application frontmost = workspace_->frontmostApplication();
    for (const auto& listed : menuApplications(appsMonitor_->runningApps())) {
        if (listed != frontmost) continue;
        if (auto element = appsMonitor_->appElement(listed)) return SelectedApp{listed, element};
        break;
    }
    return std::nullopt;
}

bool ListWindowViewModel::selectStartingAppIfNone() {
    if (app()) return false;
    std::optional<SelectedApp> selection = startingSelection();
    if (!selection) return false;
    app_.set(std::move(selection));
    // Observers outlive a selection only where an earlier one's were never stopped.
    if (!observers().empty()) stopObservers();
    refresh();
    observe();
    return true;
}

void ListWindowViewModel::refreshSoon() {
    refreshDue_ = true;
    // Nothing shows the list: the next showing lists what changed meanwhile, once.
    if (isShown()) pendingRefresh_->signal();
}

void ListWindowViewModel::refreshIfDue() {
    // Hidden: noted. Within the frame of the last refresh: at its end.
    if (!refreshDue_ || !isShown() || frame_) return;
    // An observer with deliveries left is performed again in this pass of the run loop; the
    // refresh waits for the last of them.
    if (observersHaveDeliveries()) {
        pendingRefresh_->signal();
        return;
    }
    refresh();
}

bool ListWindowViewModel::isShown() const {
    const std::shared_ptr<WindowController> panel = interactionController_->mainWindowController();
    const std::shared_ptr<quillary::Window> window = panel ? panel->window() : nullptr;
    return window && window->isVisible();
}

void ListWindowViewModel::beginFrame() {
    if (frame_) return;
    std::weak_ptr<ListWindowViewModel> weak = weak_from_this();
    auto end = [weak, sleep = sleep_]() -> platform::Task<void> {
        try {
            platform::Task<void> pause = sleep(frameInterval);
            co_await std::move(pause);
        } catch (const platform::CancellationError&) {
            co_return;
        }
        if (auto self = weak.lock()) self->frameEnded();
    };
    frame_ = platform::spawn(std::move(end), {.executor = &mainExecutor_});
}

void ListWindowViewModel::frameEnded() {
    frame_.reset();
    if (refreshDue_ && isShown()) pendingRefresh_->signal();
}

bool ListWindowViewModel::observersHaveDeliveries() const {
    for (const auto& observer : observers()) {
        const auto& source = observer->axObserver()->runLoopSource();
        if (source && source->isSignalled() && runLoop_->containsSource(source)) return true;
    }
    return false;
}

bool ListWindowViewModel::hasUnfollowedChanges() const {
    if (refreshDue_ || observersHaveDeliveries()) return true;
    // Applications launched, ended or regrouped since reach the menu with a listing only.
    const auto* listed = std::get_if<Windows>(&state());
    return listed && listed->apps != appsMonitor_->runningApps();
}

void ListWindowViewModel::refresh() {
    refreshDue_ = false;
    if (isShown()) beginFrame();
    if (!app()) {
        if (!handwell::UIElement::isProcessTrusted(*desktop_, false)) {
            state_.set(InteractionController::Error::needPermission());
            return;
        }
        state_.set(Windows{{}, appsMonitor_->runningApps(), nullptr});
        return;
    }
    std::vector<Window> windows;
    try {
        windows = interactionController_->windows(*app()->axApp);
    } catch (const InteractionController::Error& error) {
        state_.set(error);
        return;
    }
    // Every window's role and title in one read: a busy application lists many.
    const std::vector<handwell::UIElement::AttributeValues> read = handwell::UIElement::readAttributes(
        windows, {handwell::AttributeName::role, handwell::AttributeName::title});
    std::vector<Window> kept;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (windows[i] && isListed(read[i])) kept.push_back(windows[i]);
    }
    state_.set(Windows{std::move(kept), appsMonitor_->runningApps(), app()->runningApp});
}

void ListWindowViewModel::observe() {
    if (!app()) return;
    std::weak_ptr<ListWindowViewModel> weak = weak_from_this();
    std::shared_ptr<handwell::Observer> observer;
    try {
        observer = interactionController_->observe(
            *app()->axApp, [weak](handwell::Observer&, const std::shared_ptr<handwell::UIElement>&,
                                  const handwell::UIElement::AXNotification&) {
                if (auto self = weak.lock()) self->refreshSoon();
            });
    } catch (const InteractionController::Error& error) {
        printLine("Error observing: " + error.description());
        return;
    }
    observers_.modify([&](auto& observers) { observers.push_back(std::move(observer)); });
}

void ListWindowViewModel::selectApp(const AppsMonitor::Application& application) {
    if (!application) return;
    std::shared_ptr<handwell::Application> element = appsMonitor_->appElement(application);
    if (!element) return;
    app_.set(SelectedApp{application, std::move(element)});
    stopObservers();
    refresh();
    observe();
}

void ListWindowViewModel::stopObservers() {
    for (const auto& observer : observers()) observer->stop();
    observers_.set({});
}

void ListWindowViewModel::selectedAppTerminated() {
    // Left selected, the panel would only show the gone application's failure, without its menu.
    if (AppsMonitor::Application replacement = replacementSelection()) {
        selectApp(replacement);
        if (app() && app()->runningApp == replacement) return;
    }
    app_.set(std::nullopt);
    stopObservers();
    refresh();
}

AppsMonitor::Application ListWindowViewModel::replacementSelection() const {
    if (AppsMonitor::Application viewer = runningFileViewer()) return viewer;
    for (const auto& listed : menuApplications(appsMonitor_->runningApps())) {
        if (!listed->isTerminated() && (!app() || listed != app()->runningApp)) return listed;
    }
    return nullptr;
}

AppsMonitor::Application ListWindowViewModel::runningFileViewer() const {
    for (const auto& application : workspace_->runningApplications()) {
        if (application->isTerminated()) continue;
        if (application->bundleIdentifier() == fileViewerBundleIdentifier_) return application;
    }
    return nullptr;
}

bool needsPermission(const ListWindowViewModel::State& state) {
    const auto* error = std::get_if<InteractionController::Error>(&state);
    return error && error->kind() == InteractionController::Error::Case::needPermission;
}

}  // namespace quillary
