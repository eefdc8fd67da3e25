#include "platform/desktop/x11/X11Desktop.h"

#include <filesystem>

#include "platform/desktop/x11/XdgBundles.h"
#include "platform/desktop/x11/XdgOpener.h"
#include "platform/desktop/x11/XdgUserDirectories.h"

namespace platform {

void fillX11DesktopServices(DesktopServices& services, std::shared_ptr<X11Connection> connection,
                            const XdgEnvironment& environment) {
    auto catalog = std::make_shared<DesktopEntryCatalog>(environment.applicationsDirectories());
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    auto bundles = std::make_shared<XdgBundles>(environment, catalog, executable);

    auto opener = std::make_shared<XdgOpener>(environment, catalog);

    // The file manager as the switcher knows it from its start on.
    X11WorkspaceOptions options{.mainBundle = bundles->mainBundle(),
                                .locale = environment.messagesLocale,
                                .iconTheme = bundles->iconTheme(),
                                .fileManager = opener->fileViewerBundleIdentifier()};
    services.workspace = makeX11Workspace(std::move(connection), catalog, std::move(options));
    services.bundles = bundles;
    services.iconTheme = bundles->iconTheme();
    services.opener = std::move(opener);
    services.userDirectories = std::make_shared<XdgUserDirectories>(environment);
}

}  // namespace platform
