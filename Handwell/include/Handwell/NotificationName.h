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

inline const NotificationName NotificationName::mainWindowChanged{"AXMainWindowChanged"};
inline const NotificationName NotificationName::focusedWindowChanged{"AXFocusedWindowChanged"};
inline const NotificationName NotificationName::focusedUIElementChanged{
    "AXFocusedUIElementChanged"};
inline const NotificationName NotificationName::focusedTabChanged{"AXFocusedTabChanged"};
inline const NotificationName NotificationName::applicationActivated{"AXApplicationActivated"};
inline const NotificationName NotificationName::applicationDeactivated{"AXApplicationDeactivated"};
inline const NotificationName NotificationName::applicationHidden{"AXApplicationHidden"};
inline const NotificationName NotificationName::applicationShown{"AXApplicationShown"};
inline const NotificationName NotificationName::windowCreated{"AXWindowCreated"};
inline const NotificationName NotificationName::windowMoved{"AXWindowMoved"};
inline const NotificationName NotificationName::windowResized{"AXWindowResized"};
inline const NotificationName NotificationName::windowMiniaturized{"AXWindowMiniaturized"};
inline const NotificationName NotificationName::windowDeminiaturized{"AXWindowDeminiaturized"};
inline const NotificationName NotificationName::drawerCreated{"AXDrawerCreated"};
inline const NotificationName NotificationName::sheetCreated{"AXSheetCreated"};
inline const NotificationName NotificationName::uiElementDestroyed{"AXUIElementDestroyed"};
inline const NotificationName NotificationName::valueChanged{"AXValueChanged"};
inline const NotificationName NotificationName::titleChanged{"AXTitleChanged"};
inline const NotificationName NotificationName::resized{"AXResized"};
inline const NotificationName NotificationName::moved{"AXMoved"};
inline const NotificationName NotificationName::created{"AXCreated"};
inline const NotificationName NotificationName::layoutChanged{"AXLayoutChanged"};
inline const NotificationName NotificationName::helpTagCreated{"AXHelpTagCreated"};
inline const NotificationName NotificationName::selectedTextChanged{"AXSelectedTextChanged"};
inline const NotificationName NotificationName::rowCountChanged{"AXRowCountChanged"};
inline const NotificationName NotificationName::selectedChildrenChanged{
    "AXSelectedChildrenChanged"};
inline const NotificationName NotificationName::selectedRowsChanged{"AXSelectedRowsChanged"};
inline const NotificationName NotificationName::selectedColumnsChanged{"AXSelectedColumnsChanged"};
inline const NotificationName NotificationName::loadComplete{"AXLoadComplete"};
inline const NotificationName NotificationName::rowExpanded{"AXRowExpanded"};
inline const NotificationName NotificationName::rowCollapsed{"AXRowCollapsed"};
inline const NotificationName NotificationName::selectedCellsChanged{"AXSelectedCellsChanged"};
inline const NotificationName NotificationName::unitsChanged{"AXUnitsChanged"};
inline const NotificationName NotificationName::selectedChildrenMoved{"AXSelectedChildrenMoved"};
inline const NotificationName NotificationName::announcementRequested{"AXAnnouncementRequested"};

}  // namespace handwell

template <>
struct std::hash<handwell::NotificationName> : handwell::AXNameHash<handwell::NotificationName> {};
