#pragma once

#include "Handwell/AXName.h"

namespace handwell {

// Names of the notifications an accessibility observer registers for.
struct NotificationName : AXName<NotificationName> {
    using AXName::AXName;

    static const NotificationName mainWindowChanged;
    static const NotificationName focusedWindowChanged;
    static const NotificationName focusedUIElementChanged;
    static const NotificationName focusedTabChanged;
    static const NotificationName applicationActivated;
    static const NotificationName applicationDeactivated;
    static const NotificationName applicationHidden;
    static const NotificationName applicationShown;
    static const NotificationName windowCreated;
    static const NotificationName windowMoved;
    static const NotificationName windowResized;
    static const NotificationName windowMiniaturized;
    static const NotificationName windowDeminiaturized;
    static const NotificationName drawerCreated;
    static const NotificationName sheetCreated;
    static const NotificationName uiElementDestroyed;
    static const NotificationName valueChanged;
    static const NotificationName titleChanged;
    static const NotificationName resized;
    static const NotificationName moved;
    static const NotificationName created;
    static const NotificationName layoutChanged;
    static const NotificationName helpTagCreated;
    static const NotificationName selectedTextChanged;
    static const NotificationName rowCountChanged;
    static const NotificationName selectedChildrenChanged;
    static const NotificationName selectedRowsChanged;
    static const NotificationName selectedColumnsChanged;
    static const NotificationName loadComplete;
    static const NotificationName rowExpanded;
    static const NotificationName rowCollapsed;
    static const NotificationName selectedCellsChanged;
    static const NotificationName unitsChanged;
    static const NotificationName selectedChildrenMoved;
    static const NotificationName announcementRequested;
};

}  // namespace handwell

template <>
struct std::hash<handwell::NotificationName> : handwell::AXNameHash<handwell::NotificationName> {};
