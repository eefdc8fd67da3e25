#include "Handwell/NotificationName.h"

namespace handwell {

const NotificationName NotificationName::mainWindowChanged{"AXMainWindowChanged"};
const NotificationName NotificationName::focusedWindowChanged{"AXFocusedWindowChanged"};
const NotificationName NotificationName::focusedUIElementChanged{
    "AXFocusedUIElementChanged"};
const NotificationName NotificationName::focusedTabChanged{"AXFocusedTabChanged"};
const NotificationName NotificationName::applicationActivated{"AXApplicationActivated"};
const NotificationName NotificationName::applicationDeactivated{"AXApplicationDeactivated"};
const NotificationName NotificationName::applicationHidden{"AXApplicationHidden"};
const NotificationName NotificationName::applicationShown{"AXApplicationShown"};
const NotificationName NotificationName::windowCreated{"AXWindowCreated"};
const NotificationName NotificationName::windowMoved{"AXWindowMoved"};
const NotificationName NotificationName::windowResized{"AXWindowResized"};
const NotificationName NotificationName::windowMiniaturized{"AXWindowMiniaturized"};
const NotificationName NotificationName::windowDeminiaturized{"AXWindowDeminiaturized"};
const NotificationName NotificationName::drawerCreated{"AXDrawerCreated"};
const NotificationName NotificationName::sheetCreated{"AXSheetCreated"};
const NotificationName NotificationName::uiElementDestroyed{"AXUIElementDestroyed"};
const NotificationName NotificationName::valueChanged{"AXValueChanged"};
const NotificationName NotificationName::titleChanged{"AXTitleChanged"};
const NotificationName NotificationName::resized{"AXResized"};
const NotificationName NotificationName::moved{"AXMoved"};
const NotificationName NotificationName::created{"AXCreated"};
const NotificationName NotificationName::layoutChanged{"AXLayoutChanged"};
const NotificationName NotificationName::helpTagCreated{"AXHelpTagCreated"};
const NotificationName NotificationName::selectedTextChanged{"AXSelectedTextChanged"};
const NotificationName NotificationName::rowCountChanged{"AXRowCountChanged"};
const NotificationName NotificationName::selectedChildrenChanged{
    "AXSelectedChildrenChanged"};
const NotificationName NotificationName::selectedRowsChanged{"AXSelectedRowsChanged"};
const NotificationName NotificationName::selectedColumnsChanged{"AXSelectedColumnsChanged"};
const NotificationName NotificationName::loadComplete{"AXLoadComplete"};
const NotificationName NotificationName::rowExpanded{"AXRowExpanded"};
const NotificationName NotificationName::rowCollapsed{"AXRowCollapsed"};
const NotificationName NotificationName::selectedCellsChanged{"AXSelectedCellsChanged"};
const NotificationName NotificationName::unitsChanged{"AXUnitsChanged"};
const NotificationName NotificationName::selectedChildrenMoved{"AXSelectedChildrenMoved"};
const NotificationName NotificationName::announcementRequested{"AXAnnouncementRequested"};

}  // namespace handwell
