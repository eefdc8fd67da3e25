#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quillary/ActivationController.h"
#include "Quillary/Coordinator.h"
#include "platform/desktop/Bundle.h"
#include "platform/tasks/Executor.h"

namespace quillary {

// What the about window shows, read from the application's own bundle.
struct AboutInfo {
    // The credit: the developer, and in parentheses the maker.
    static constexpr const char* developer = "The Quillary authors (the Quillary project)";

    std::string appName;    // "CFBundleName"
    std::string version;    // "CFBundleShortVersionString"
    std::string build;      // "CFBundleVersion"
    std::string developerName = developer;
    // The project's README shipped in the bundle's resources, as a file URL; nothing when the
    // bundle has none.
    std::optional<std::string> developerNameLink;
    std::string copyright;  // "NSHumanReadableCopyright"

    // Each key read afresh from the bundle's information dictionary; a missing key, or one
    // that is not text, reads as an empty text.
    static AboutInfo fromBundle(const platform::Bundle& bundle);

    // "About " and the application's name.
    std::string windowTitle() const { return "About " + appName; }
    // "v1.2 (34)".
    std::string versionLine() const { return "v" + version + " (" + build + ")"; }
    // "Developed by [name](address)" as Markdown with a link, else "Developed by name".
    std::string credit() const;
};

// Owns the about window: made with its window built and its window delegate attached, shown
// by the root coordinator, finished when the user closes the window. Main thread only.
class AboutCoordinator final : public CoordinatorProtocol {
    struct Passkey {};

public:
    // Builds the window for the information (its title is AboutInfo::windowTitle()).
    using WindowFactory = std::function<std::shared_ptr<WindowController>(const AboutInfo&)>;

    static std::shared_ptr<AboutCoordinator> make(
        std::shared_ptr<ActivationController> activationController,
        std::shared_ptr<CoordinatorProtocol> parent, AboutInfo info,
        const WindowFactory& makeWindow, platform::Executor& mainExecutor);
    AboutCoordinator(Passkey, std::shared_ptr<ActivationController> activationController,
                     std::shared_ptr<CoordinatorProtocol> parent, AboutInfo info);

    std::shared_ptr<CoordinatorProtocol> parentCoordinator() const override { return parent_; }
    std::shared_ptr<WindowController> rootController() const override { return rootController_; }
    const std::shared_ptr<ActivationController>& activationController() const {
        return activationController_;
    }
    const AboutInfo& info() const { return info_; }

    // Closes the window and takes it off the open windows; the policy follows.
    platform::Task<void> tearDown() override;

private:
    std::shared_ptr<CoordinatorProtocol> parent_;
    std::shared_ptr<WindowController> rootController_;
    std::shared_ptr<ActivationController> activationController_;
    AboutInfo info_;
};

}  // namespace quillary
