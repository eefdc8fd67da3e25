#include "Quillary/AppDelegate.h"

#include <filesystem>
#include <system_error>

#include "Quillary/ActivationPolicy.h"
#include "Quillary/Console.h"
#include "Quillary/Preferences.h"

namespace quillary {

void AppDelegate::applicationWillFinishLaunching() {
    rootCoordinator_->activationController()->updatePolicy();
    printLine("[Activation] launched with policy " +
              debugDescription(rootCoordinator_->desktop().activation->activationPolicy()));
}

void AppDelegate::applicationDidFinishLaunching() {
    launched_ = true;
    rootCoordinator_->start();
}

void AppDelegate::applicationShouldHandleReopen() {
    if (launched_) rootCoordinator_->reopen();
}

void AppDelegate::openApplicationSupportDirectory() {
    const platform::DesktopServices& desktop = rootCoordinator_->desktop();
    std::filesystem::path directory;
    try {
        directory = desktop.userDirectories->url(platform::UserDirectories::Kind::applicationSupport,
                                                 true);
    } catch (const platform::Error&) {
        return;
    }
    desktop.opener->revealInFileViewer({directory});
}

void AppDelegate::showApplicationPreferences() {
    const platform::DesktopServices& desktop = rootCoordinator_->desktop();
    std::filesystem::path library;
    try {
        library = desktop.userDirectories->url(platform::UserDirectories::Kind::library, true);
    } catch (const platform::Error&) {
        return;
    }
    // On this desktop a preferences domain is a file named after the bundle identifier directly
    // in the configuration directory, which stands for the Library.
    const std::string identifier = desktop.bundles->mainBundle().bundleIdentifier.value_or("");
    std::filesystem::path candidate = library / (identifier + ".plist");
    std::error_code error;
    const bool reachable = !identifier.empty() && std::filesystem::exists(candidate, error);
    desktop.opener->revealInFileViewer({reachable ? candidate : library});
}

std::unique_ptr<AppDelegate> prepareApplication(platform::DesktopServices desktop,
                                                platform::Executor& mainExecutor,
                                                std::shared_ptr<UserInterface> userInterface) {
    corvalo::DefaultsManager::addMigration(
        0, [] { preferences::installDefaultShortcut(corvalo::DefaultsManager::shared()); });
    corvalo::DefaultsManager::runMigrations();
    std::shared_ptr<RootCoordinator> root = RootCoordinator::make(RootCoordinator::Environment{
        .desktop = std::move(desktop),
        .defaults = corvalo::DefaultsManager::shared().shared_from_this(),
        .mainExecutor = mainExecutor,
        .userInterface = std::move(userInterface),
    });
    return std::make_unique<AppDelegate>(std::move(root));
}

}  // namespace quillary
