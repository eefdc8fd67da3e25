#include "DesktopAssembly.h"

#include <filesystem>
#include <system_error>

#include "InterimDesktop.h"
#include "QuillaryUI/QtApplicationActivation.h"
#include "QuillaryUI/UpdateAlerts.h"
#include "platform/accessibility/x11/X11Accessibility.h"
#include "platform/base/UserDefaults.h"
#include "platform/desktop/x11/X11Desktop.h"
#include "platform/desktop/x11/XdgAutostartLoginItem.h"

namespace quillary::program {
namespace {

std::string infoText(const platform::Bundle& bundle, const char* key) {
    if (!bundle.infoDictionary) return {};
    const platform::PropertyListValue* value = bundle.infoDictionary->find(key);
    return value && value->string() ? *value->string() : std::string();
}

}  // namespace

platform::DesktopServices assembleDesktopServices(
    const std::shared_ptr<platform::X11Connection>& connection) {
    platform::DesktopServices services{
        .accessibility = platform::makeX11Accessibility(connection),
        .workspace = nullptr,
        .bundles = nullptr,
        .opener = nullptr,
        .eventMonitors = makeInterimEventMonitors(),
        .pointer = makeInterimPointer(),
        .activation = std::make_shared<ui::QtApplicationActivation>(),
        .loginItem = nullptr,
        .updater = nullptr,
        .userDirectories = nullptr,
    };
    // The workspace, bundles, opener and user directories.
    const platform::XdgEnvironment environment = platform::XdgEnvironment::fromProcess();
    platform::fillX11DesktopServices(services, connection, environment);
    // The program the kernel started, never one named by the PATH or argv[0].
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    services.loginItem = platform::XdgAutostartLoginItem::make(
        environment, services.bundles->mainBundle(), program);
    return services;
}

std::shared_ptr<platform::FeedUpdater> makeUpdater(const platform::Bundle& mainBundle,
                                                   std::shared_ptr<platform::Opener> opener) {
    std::string name = infoText(mainBundle, "CFBundleName");
    if (name.empty()) name = "Quillary";
    return std::make_shared<platform::FeedUpdater>(platform::FeedUpdater::Options{
        .feedURL = infoText(mainBundle, "QuillaryUpdateFeedURL"),
        .currentVersion = infoText(mainBundle, "CFBundleShortVersionString"),
        .defaults = platform::UserDefaults::standard(),
        .reporter = std::make_shared<ui::UpdateAlerts>(std::move(name), std::move(opener)),
    });
}

}  // namespace quillary::program
