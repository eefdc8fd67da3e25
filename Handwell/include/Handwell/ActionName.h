#pragma once

#include "Handwell/AXName.h"

namespace handwell {

// Names of the actions an element performs.
struct ActionName : AXName<ActionName> {
    using AXName::AXName;

    static const ActionName press;
    static const ActionName increment;
    static const ActionName decrement;
    static const ActionName confirm;
    static const ActionName pick;
    static const ActionName cancel;
    static const ActionName raise;
    static const ActionName showMenu;
    static const ActionName deleteAction;  // "AXDelete"; the plain name is a keyword
    static const ActionName showAlternateUI;
    static const ActionName showDefaultUI;
};

inline const ActionName ActionName::press{"AXPress"};
inline const ActionName ActionName::increment{"AXIncrement"};
inline const ActionName ActionName::decrement{"AXDecrement"};
inline const ActionName ActionName::confirm{"AXConfirm"};
inline const ActionName ActionName::pick{"AXPick"};
inline const ActionName ActionName::cancel{"AXCancel"};
inline const ActionName ActionName::raise{"AXRaise"};
inline const ActionName ActionName::showMenu{"AXShowMenu"};
inline const ActionName ActionName::deleteAction{"AXDelete"};
inline const ActionName ActionName::showAlternateUI{"AXShowAlternateUI"};
inline const ActionName ActionName::showDefaultUI{"AXShowDefaultUI"};

}  // namespace handwell

template <>
struct std::hash<handwell::ActionName> : handwell::AXNameHash<handwell::ActionName> {};
