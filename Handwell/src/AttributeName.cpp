#include "Handwell/AttributeName.h"

namespace handwell {

const AttributeName AttributeName::role{"AXRole"};
const AttributeName AttributeName::roleDescription{"AXRoleDescription"};
const AttributeName AttributeName::subrole{"AXSubrole"};
const AttributeName AttributeName::help{"AXHelp"};
const AttributeName AttributeName::value{"AXValue"};
const AttributeName AttributeName::minValue{"AXMinValue"};
const AttributeName AttributeName::maxValue{"AXMaxValue"};
const AttributeName AttributeName::enabled{"AXEnabled"};
const AttributeName AttributeName::focused{"AXFocused"};
const AttributeName AttributeName::parent{"AXParent"};
const AttributeName AttributeName::children{"AXChildren"};
const AttributeName AttributeName::window{"AXWindow"};
const AttributeName AttributeName::topLevelUIElement{"AXTopLevelUIElement"};
const AttributeName AttributeName::selectedChildren{"AXSelectedChildren"};
const AttributeName AttributeName::visibleChildren{"AXVisibleChildren"};
const AttributeName AttributeName::position{"AXPosition"};
const AttributeName AttributeName::size{"AXSize"};
const AttributeName AttributeName::frame{"AXFrame"};
const AttributeName AttributeName::contents{"AXContents"};
const AttributeName AttributeName::title{"AXTitle"};
const AttributeName AttributeName::description{"AXDescription"};
const AttributeName AttributeName::shownMenu{"AXShownMenu"};
const AttributeName AttributeName::valueDescription{"AXValueDescription"};
const AttributeName AttributeName::sharedFocusElements{"AXSharedFocusElements"};
const AttributeName AttributeName::previousContents{"AXPreviousContents"};
const AttributeName AttributeName::nextContents{"AXNextContents"};
const AttributeName AttributeName::header{"AXHeader"};
const AttributeName AttributeName::edited{"AXEdited"};
const AttributeName AttributeName::tabs{"AXTabs"};
const AttributeName AttributeName::horizontalScrollBar{"AXHorizontalScrollBar"};
const AttributeName AttributeName::verticalScrollBar{"AXVerticalScrollBar"};
const AttributeName AttributeName::overflowButton{"AXOverflowButton"};
const AttributeName AttributeName::incrementButton{"AXIncrementButton"};
const AttributeName AttributeName::decrementButton{"AXDecrementButton"};
const AttributeName AttributeName::filename{"AXFilename"};
const AttributeName AttributeName::expanded{"AXExpanded"};
const AttributeName AttributeName::selected{"AXSelected"};
const AttributeName AttributeName::splitters{"AXSplitters"};
const AttributeName AttributeName::document{"AXDocument"};
const AttributeName AttributeName::activationPoint{"AXActivationPoint"};
const AttributeName AttributeName::url{"AXURL"};
const AttributeName AttributeName::index{"AXIndex"};
const AttributeName AttributeName::rowCount{"AXRowCount"};
const AttributeName AttributeName::columnCount{"AXColumnCount"};
const AttributeName AttributeName::orderedByRow{"AXOrderedByRow"};
const AttributeName AttributeName::warningValue{"AXWarningValue"};
const AttributeName AttributeName::criticalValue{"AXCriticalValue"};
const AttributeName AttributeName::placeholderValue{"AXPlaceholderValue"};
const AttributeName AttributeName::containsProtectedContent{"AXContainsProtectedContent"};
const AttributeName AttributeName::alternateUIVisible{"AXAlternateUIVisible"};
const AttributeName AttributeName::titleUIElement{"AXTitleUIElement"};
const AttributeName AttributeName::servesAsTitleForUIElements{
    "AXServesAsTitleForUIElements"};
const AttributeName AttributeName::linkedUIElements{"AXLinkedUIElements"};
const AttributeName AttributeName::selectedText{"AXSelectedText"};
const AttributeName AttributeName::selectedTextRange{"AXSelectedTextRange"};
const AttributeName AttributeName::numberOfCharacters{"AXNumberOfCharacters"};
const AttributeName AttributeName::visibleCharacterRange{"AXVisibleCharacterRange"};
const AttributeName AttributeName::sharedTextUIElements{"AXSharedTextUIElements"};
const AttributeName AttributeName::sharedCharacterRange{"AXSharedCharacterRange"};
const AttributeName AttributeName::insertionPointLineNumber{"AXInsertionPointLineNumber"};
const AttributeName AttributeName::selectedTextRanges{"AXSelectedTextRanges"};
const AttributeName AttributeName::textInputMarkedRange{"AXTextInputMarkedRange"};
const AttributeName AttributeName::lineForIndexParameterized{"AXLineForIndexParameterized"};
const AttributeName AttributeName::rangeForLineParameterized{"AXRangeForLineParameterized"};
const AttributeName AttributeName::stringForRangeParameterized{
    "AXStringForRangeParameterized"};
const AttributeName AttributeName::rangeForPositionParameterized{
    "AXRangeForPositionParameterized"};
const AttributeName AttributeName::rangeForIndexParameterized{
    "AXRangeForIndexParameterized"};
const AttributeName AttributeName::boundsForRangeParameterized{
    "AXBoundsForRangeParameterized"};
const AttributeName AttributeName::rtfForRangeParameterized{"AXRTFForRangeParameterized"};
const AttributeName AttributeName::styleRangeForIndexParameterized{
    "AXStyleRangeForIndexParameterized"};
const AttributeName AttributeName::attributedStringForRangeParameterized{
    "AXAttributedStringForRangeParameterized"};
const AttributeName AttributeName::fontText{"AXFontText"};
const AttributeName AttributeName::foregroundColorText{"AXForegroundColorText"};
const AttributeName AttributeName::backgroundColorText{"AXBackgroundColorText"};
const AttributeName AttributeName::underlineColorText{"AXUnderlineColorText"};
const AttributeName AttributeName::strikethroughColorText{"AXStrikethroughColorText"};
const AttributeName AttributeName::underlineText{"AXUnderlineText"};
const AttributeName AttributeName::superscriptText{"AXSuperscriptText"};
const AttributeName AttributeName::strikethroughText{"AXStrikethroughText"};
const AttributeName AttributeName::shadowText{"AXShadowText"};
const AttributeName AttributeName::attachmentText{"AXAttachmentText"};
const AttributeName AttributeName::linkText{"AXLinkText"};
const AttributeName AttributeName::autocorrectedText{"AXAutocorrectedText"};
const AttributeName AttributeName::listItemPrefixText{"AXListItemPrefixText"};
const AttributeName AttributeName::listItemIndexText{"AXListItemIndexText"};
const AttributeName AttributeName::listItemLevelText{"AXListItemLevelText"};
const AttributeName AttributeName::misspelledText{"AXMisspelledText"};
const AttributeName AttributeName::markedMisspelledText{"AXMarkedMisspelledText"};
const AttributeName AttributeName::main{"AXMain"};
const AttributeName AttributeName::minimized{"AXMinimized"};
const AttributeName AttributeName::closeButton{"AXCloseButton"};
const AttributeName AttributeName::zoomButton{"AXZoomButton"};
const AttributeName AttributeName::minimizeButton{"AXMinimizeButton"};
const AttributeName AttributeName::toolbarButton{"AXToolbarButton"};
const AttributeName AttributeName::proxy{"AXProxy"};
const AttributeName AttributeName::growArea{"AXGrowArea"};
const AttributeName AttributeName::modal{"AXModal"};
const AttributeName AttributeName::defaultButton{"AXDefaultButton"};
const AttributeName AttributeName::cancelButton{"AXCancelButton"};
const AttributeName AttributeName::fullScreenButton{"AXFullScreenButton"};
const AttributeName AttributeName::fullScreen{"AXFullScreen"};
const AttributeName AttributeName::menuBar{"AXMenuBar"};
const AttributeName AttributeName::windows{"AXWindows"};
const AttributeName AttributeName::frontmost{"AXFrontmost"};
const AttributeName AttributeName::hidden{"AXHidden"};
const AttributeName AttributeName::mainWindow{"AXMainWindow"};
const AttributeName AttributeName::focusedWindow{"AXFocusedWindow"};
const AttributeName AttributeName::focusedUIElement{"AXFocusedUIElement"};
const AttributeName AttributeName::extrasMenuBar{"AXExtrasMenuBar"};
const AttributeName AttributeName::enhancedUserInterface{"AXEnhancedUserInterface"};
const AttributeName AttributeName::orientation{"AXOrientation"};
const AttributeName AttributeName::columnTitles{"AXColumnTitles"};
const AttributeName AttributeName::searchButton{"AXSearchButton"};
const AttributeName AttributeName::searchMenu{"AXSearchMenu"};
const AttributeName AttributeName::clearButton{"AXClearButton"};
const AttributeName AttributeName::rows{"AXRows"};
const AttributeName AttributeName::visibleRows{"AXVisibleRows"};
const AttributeName AttributeName::selectedRows{"AXSelectedRows"};
const AttributeName AttributeName::columns{"AXColumns"};
const AttributeName AttributeName::visibleColumns{"AXVisibleColumns"};
const AttributeName AttributeName::selectedColumns{"AXSelectedColumns"};
const AttributeName AttributeName::sortDirection{"AXSortDirection"};
const AttributeName AttributeName::selectedCells{"AXSelectedCells"};
const AttributeName AttributeName::visibleCells{"AXVisibleCells"};
const AttributeName AttributeName::rowHeaderUIElements{"AXRowHeaderUIElements"};
const AttributeName AttributeName::columnHeaderUIElements{"AXColumnHeaderUIElements"};
const AttributeName AttributeName::cellForColumnAndRowParameterized{
    "AXCellForColumnAndRowParameterized"};
const AttributeName AttributeName::rowIndexRange{"AXRowIndexRange"};
const AttributeName AttributeName::columnIndexRange{"AXColumnIndexRange"};
const AttributeName AttributeName::horizontalUnits{"AXHorizontalUnits"};
const AttributeName AttributeName::verticalUnits{"AXVerticalUnits"};
const AttributeName AttributeName::horizontalUnitDescription{"AXHorizontalUnitDescription"};
const AttributeName AttributeName::verticalUnitDescription{"AXVerticalUnitDescription"};
const AttributeName AttributeName::layoutPointForScreenPointParameterized{
    "AXLayoutPointForScreenPointParameterized"};
const AttributeName AttributeName::layoutSizeForScreenSizeParameterized{
    "AXLayoutSizeForScreenSizeParameterized"};
const AttributeName AttributeName::screenPointForLayoutPointParameterized{
    "AXScreenPointForLayoutPointParameterized"};
const AttributeName AttributeName::screenSizeForLayoutSizeParameterized{
    "AXScreenSizeForLayoutSizeParameterized"};
const AttributeName AttributeName::handles{"AXHandles"};
const AttributeName AttributeName::disclosing{"AXDisclosing"};
const AttributeName AttributeName::disclosedRows{"AXDisclosedRows"};
const AttributeName AttributeName::disclosedByRow{"AXDisclosedByRow"};
const AttributeName AttributeName::disclosureLevel{"AXDisclosureLevel"};
const AttributeName AttributeName::allowedValues{"AXAllowedValues"};
const AttributeName AttributeName::labelUIElements{"AXLabelUIElements"};
const AttributeName AttributeName::labelValue{"AXLabelValue"};
const AttributeName AttributeName::matteHole{"AXMatteHole"};
const AttributeName AttributeName::matteContentUIElement{"AXMatteContentUIElement"};
const AttributeName AttributeName::markerUIElements{"AXMarkerUIElements"};
const AttributeName AttributeName::markerValues{"AXMarkerValues"};
const AttributeName AttributeName::markerGroupUIElement{"AXMarkerGroupUIElement"};
const AttributeName AttributeName::units{"AXUnits"};
const AttributeName AttributeName::unitDescription{"AXUnitDescription"};
const AttributeName AttributeName::markerType{"AXMarkerType"};
const AttributeName AttributeName::markerTypeDescription{"AXMarkerTypeDescription"};
const AttributeName AttributeName::identifier{"AXIdentifier"};
const AttributeName AttributeName::focusedApplication{"AXFocusedApplication"};
const AttributeName AttributeName::functionRowTopLevelElements{
    "AXFunctionRowTopLevelElements"};
const AttributeName AttributeName::childrenInNavigationOrder{"AXChildrenInNavigationOrder"};

}  // namespace handwell
