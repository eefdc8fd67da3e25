#include "DesktopAssembly.h"

#include "InterimDesktop.h"
#include "QuillaryUI/QtApplicationActivation.h"
#include "platform/accessibility/x11/X11Accessibility.h"

namespace quillary::program {

platform::DesktopServices assembleDesktopServices(
    const std::shared_ptr<platform::X11Connection>& connection) {
    std::shared_ptr<platform::Bundles> bundles = makeInterimBundles();
    return platform::DesktopServices{
        .accessibility = platform::makeX11Accessibility(connection),
        .workspace = makeInterimWorkspace(bundles->mainBundle()),
        .bundles = bundles,
        .opener = makeInterimOpener(),
        .eventMonitors = makeInterimEventMonitors(),
        .pointer = makeInterimPointer(),
        .activation = std::make_shared<ui::QtApplicationActivation>(),
        .loginItem = makeInterimLoginItem(),
        .updater = makeInterimUpdater(),
        .userDirectories = makeInterimUserDirectories(),
    };
}

}  // namespace quillary::program
