#include "DesktopAssembly.h"

#include "InterimDesktop.h"
#include "QuillaryUI/QtApplicationActivation.h"
#include "platform/accessibility/x11/X11Accessibility.h"
#include "platform/desktop/x11/X11Desktop.h"

namespace quillary::program {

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
        .loginItem = makeInterimLoginItem(),
        .updater = makeInterimUpdater(),
        .userDirectories = nullptr,
    };
    // The workspace, bundles, opener and user directories.
    platform::fillX11DesktopServices(services, connection);
    return services;
}

}  // namespace quillary::program
