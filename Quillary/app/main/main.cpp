// Quillary: the program. It connects to the X display, builds the application on the real
// desktop and runs the Qt event loop, which also drives the main queue, the accessibility run
// loop and the X connection.
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include "Corvalo/ComparingForTests.h"
#include "DesktopAssembly.h"
#include "Quillary/AppDelegate.h"
#include "Quillary/AssetSymbols.h"
#include "QuillaryUI/EventLoopBridge.h"
#include "QuillaryUI/QtUserInterface.h"
#include "QuitSignals.h"
#include "SingleInstance.h"
#include "StartUpWarmUp.h"
#include "X11EventSource.h"
#include "platform/system/UserDefaults.h"
#include "platform/tasks/MainExecutor.h"
#include "platform/x11/X11Connection.h"

namespace {

// The identifier of a build whose bundle has no readable Info.plist.
constexpr const char* fallbackBundleIdentifier = QUILLARY_BUNDLE_IDENTIFIER;

std::shared_ptr<platform::X11Connection> openDisplay() {
    try {
        return platform::X11Connection::open();
    } catch (const std::exception&) {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') {
            std::cerr << "Quillary: no X display to run on: DISPLAY is not set." << std::endl;
        } else {
            std::cerr << "Quillary: cannot connect to the X display \"" << display << "\"."
                      << std::endl;
        }
        return nullptr;
    }
}

// Makes this process the display's Quillary, or hands the start over to the one running.
quillary::program::SingleInstance::Claim claimDisplay(platform::X11Connection& connection) {
    using quillary::program::SingleInstance;
    // Long enough for an instance that is itself still starting to come to its event loop.
    constexpr auto patience = std::chrono::seconds(10);
    try {
        const SingleInstance::Claim claim = SingleInstance::claim(connection, patience);
        if (claim == SingleInstance::Claim::unanswered) {
            std::cerr << "Quillary: another Quillary runs on this display and does not answer."
                      << std::endl;
        }
        return claim;
    } catch (const std::exception&) {
        std::cerr << "Quillary: the X display closed the connection." << std::endl;
        return SingleInstance::Claim::unanswered;
    }
}

}  // namespace

int main(int argc, char** argv) {
    quillary::program::StartUpWarmUp warmUp;
    const std::shared_ptr<platform::X11Connection> connection = openDisplay();
    if (!connection) return EXIT_FAILURE;
    switch (claimDisplay(*connection)) {
        case quillary::program::SingleInstance::Claim::owned:
            break;
        case quillary::program::SingleInstance::Claim::handedOver:
            return EXIT_SUCCESS;
        case quillary::program::SingleInstance::Claim::unanswered:
            return EXIT_FAILURE;
    }
    // The desktop services speak X11: the windows must live on the same display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillary"));
    warmUp.connectSessionBus();
    const quillary::program::QuitSignals quitSignals;
    quillary::ui::EventLoopBridge bridge;
    quillary::program::X11EventSource events(connection);

    platform::DesktopServices desktop = quillary::program::assembleDesktopServices(connection);
    // Comparison files that Corvalo writes are revealed through the desktop's file manager.
    corvalo::ComparingForTests::setFileViewer(
        [opener = desktop.opener](const std::vector<std::filesystem::path>& paths) {
            opener->revealInFileViewer(paths);
        });
    const platform::Bundle mainBundle = desktop.bundles->mainBundle();
    platform::UserDefaults::setStandard(std::make_shared<platform::UserDefaults>(
        platform::UserDefaults::configurationDirectory(),
        mainBundle.bundleIdentifier.value_or(fallbackBundleIdentifier)));

    std::shared_ptr<quillary::FeedUpdater> updater =
        quillary::program::makeUpdater(mainBundle, desktop.opener, desktop.pointer);
    desktop.updater = updater;

    auto images = std::make_shared<quillary::ui::Images>(
        quillary::AssetSymbols::resourcesDirectory(mainBundle), desktop.iconTheme);
    auto userInterface =
        std::make_shared<quillary::ui::QtUserInterface>(std::move(images), desktop.keyboardLayout,
                                                        desktop.pointer);
    std::unique_ptr<quillary::AppDelegate> delegate = quillary::prepareApplication(
        std::move(desktop), platform::MainExecutor::shared(), std::move(userInterface));
    // With its delegate told, the updater makes its check at start if it checks by itself.
    updater->start();
    const platform::X11Subscription reopens = quillary::program::SingleInstance::answerReopens(
        *connection, [&delegate] { delegate->applicationShouldHandleReopen(); });
    const int status = quillary::ui::runApplication(application, *delegate);
    warmUp.wait();
    return status;
}
