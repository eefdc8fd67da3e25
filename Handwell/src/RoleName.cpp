#include "Handwell/RoleName.h"

// Defined here once rather than inline in the header: an inline variable made at run time
// gives every source that includes the header a guarded initialiser of its own, which the
// program runs, and keeps in memory, at start.
namespace handwell {

const RoleName RoleName::unknown{"AXUnknown"};
const RoleName RoleName::button{"AXButton"};
const RoleName RoleName::radioButton{"AXRadioButton"};
const RoleName RoleName::checkBox{"AXCheckBox"};
const RoleName RoleName::slider{"AXSlider"};
const RoleName RoleName::tabGroup{"AXTabGroup"};
const RoleName RoleName::textField{"AXTextField"};
const RoleName RoleName::staticText{"AXStaticText"};
const RoleName RoleName::textArea{"AXTextArea"};
const RoleName RoleName::scrollArea{"AXScrollArea"};
const RoleName RoleName::popUpButton{"AXPopUpButton"};
const RoleName RoleName::menuButton{"AXMenuButton"};
const RoleName RoleName::table{"AXTable"};
const RoleName RoleName::application{"AXApplication"};
const RoleName RoleName::group{"AXGroup"};
const RoleName RoleName::radioGroup{"AXRadioGroup"};
const RoleName RoleName::list{"AXList"};
const RoleName RoleName::scrollBar{"AXScrollBar"};
const RoleName RoleName::valueIndicator{"AXValueIndicator"};
const RoleName RoleName::image{"AXImage"};
const RoleName RoleName::menuBar{"AXMenuBar"};
const RoleName RoleName::menu{"AXMenu"};
const RoleName RoleName::menuItem{"AXMenuItem"};
const RoleName RoleName::menuBarItem{"AXMenuBarItem"};
const RoleName RoleName::column{"AXColumn"};
const RoleName RoleName::row{"AXRow"};
const RoleName RoleName::toolbar{"AXToolbar"};
const RoleName RoleName::busyIndicator{"AXBusyIndicator"};
const RoleName RoleName::progressIndicator{"AXProgressIndicator"};
const RoleName RoleName::window{"AXWindow"};
const RoleName RoleName::drawer{"AXDrawer"};
const RoleName RoleName::systemWide{"AXSystemWide"};
const RoleName RoleName::outline{"AXOutline"};
const RoleName RoleName::incrementor{"AXIncrementor"};
const RoleName RoleName::browser{"AXBrowser"};
const RoleName RoleName::comboBox{"AXComboBox"};
const RoleName RoleName::splitGroup{"AXSplitGroup"};
const RoleName RoleName::splitter{"AXSplitter"};
const RoleName RoleName::colorWell{"AXColorWell"};
const RoleName RoleName::growArea{"AXGrowArea"};
const RoleName RoleName::sheet{"AXSheet"};
const RoleName RoleName::helpTag{"AXHelpTag"};
const RoleName RoleName::matte{"AXMatte"};
const RoleName RoleName::ruler{"AXRuler"};
const RoleName RoleName::rulerMarker{"AXRulerMarker"};
const RoleName RoleName::link{"AXLink"};
const RoleName RoleName::disclosureTriangle{"AXDisclosureTriangle"};
const RoleName RoleName::grid{"AXGrid"};
const RoleName RoleName::relevanceIndicator{"AXRelevanceIndicator"};
const RoleName RoleName::levelIndicator{"AXLevelIndicator"};
const RoleName RoleName::cell{"AXCell"};
const RoleName RoleName::popover{"AXPopover"};
const RoleName RoleName::layoutArea{"AXLayoutArea"};
const RoleName RoleName::layoutItem{"AXLayoutItem"};
const RoleName RoleName::handle{"AXHandle"};

}  // namespace handwell
