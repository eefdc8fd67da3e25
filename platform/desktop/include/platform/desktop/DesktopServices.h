#pragma once

#include <memory>

#include "platform/accessibility/Accessibility.h"
#include "platform/desktop/ApplicationActivation.h"
#include "platform/desktop/Bundle.h"
#include "platform/desktop/EventMonitors.h"
#include "platform/desktop/IconTheme.h"
#include "platform/desktop/KeyboardLayout.h"
#include "platform/desktop/LoginItem.h"
#include "platform/desktop/Opener.h"
#include "platform/desktop/Updater.h"
#include "platform/desktop/UserDirectories.h"
#include "platform/desktop/Workspace.h"

namespace platform {

// Everything the application asks of the desktop, in one place: the program fills it with
// the x11 implementations, tests with fakes, and it is handed down from there. Every member
// is set.
struct DesktopServices {
    std::shared_ptr<Accessibility> accessibility;
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<Bundles> bundles;
    // The one lookup of theme icons, for the bundles' icons and the views alike.
    std::shared_ptr<const IconTheme> iconTheme;
    std::shared_ptr<Opener> opener;
    std::shared_ptr<EventMonitors> eventMonitors;
    // How the keys are labelled, for shortcuts shown to the user.
    std::shared_ptr<KeyboardLayout> keyboardLayout;
    std::shared_ptr<Pointer> pointer;
    std::shared_ptr<ApplicationActivation> activation;
    std::shared_ptr<LoginItem> loginItem;
    std::shared_ptr<Updater> updater;
    std::shared_ptr<UserDirectories> userDirectories;
};

}  // namespace platform
