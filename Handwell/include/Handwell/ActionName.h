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

}  // namespace handwell

template <>
struct std::hash<handwell::ActionName> : handwell::AXNameHash<handwell::ActionName> {};
