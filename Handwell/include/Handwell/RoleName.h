#pragma once

#include "Handwell/AXName.h"
#include "Handwell/SubroleName.h"

namespace handwell {

// Values of the "AXRole" attribute.
struct RoleName : AXName<RoleName> {
    using AXName::AXName;
    using Subrole = SubroleName;

    static const RoleName unknown;
    static const RoleName button;
    static const RoleName radioButton;
    static const RoleName checkBox;
    static const RoleName slider;
    static const RoleName tabGroup;
    static const RoleName textField;
    static const RoleName staticText;
    static const RoleName textArea;
    static const RoleName scrollArea;
    static const RoleName popUpButton;
    static const RoleName menuButton;
    static const RoleName table;
    static const RoleName application;
    static const RoleName group;
    static const RoleName radioGroup;
    static const RoleName list;
    static const RoleName scrollBar;
    static const RoleName valueIndicator;
    static const RoleName image;
    static const RoleName menuBar;
    static const RoleName menu;
    static const RoleName menuItem;
    static const RoleName menuBarItem;
    static const RoleName column;
    static const RoleName row;
    static const RoleName toolbar;
    static const RoleName busyIndicator;
    static const RoleName progressIndicator;
    static const RoleName window;
    static const RoleName drawer;
    static const RoleName systemWide;
    static const RoleName outline;
    static const RoleName incrementor;
    static const RoleName browser;
    static const RoleName comboBox;
    static const RoleName splitGroup;
    static const RoleName splitter;
    static const RoleName colorWell;
    static const RoleName growArea;
    static const RoleName sheet;
    static const RoleName helpTag;
    static const RoleName matte;
    static const RoleName ruler;
    static const RoleName rulerMarker;
    static const RoleName link;
    static const RoleName disclosureTriangle;
    static const RoleName grid;
    static const RoleName relevanceIndicator;
    static const RoleName levelIndicator;
    static const RoleName cell;
    static const RoleName popover;
    static const RoleName layoutArea;
    static const RoleName layoutItem;
    static const RoleName handle;
};

inline const RoleName RoleName::unknown{"AXUnknown"};
inline const RoleName RoleName::button{"AXButton"};
inline const RoleName RoleName::radioButton{"AXRadioButton"};
inline const RoleName RoleName::checkBox{"AXCheckBox"};
inline const RoleName RoleName::slider{"AXSlider"};
inline const RoleName RoleName::tabGroup{"AXTabGroup"};
inline const RoleName RoleName::textField{"AXTextField"};
inline const RoleName RoleName::staticText{"AXStaticText"};
inline const RoleName RoleName::textArea{"AXTextArea"};
inline const RoleName RoleName::scrollArea{"AXScrollArea"};
inline const RoleName RoleName::popUpButton{"AXPopUpButton"};
inline const RoleName RoleName::menuButton{"AXMenuButton"};
inline const RoleName RoleName::table{"AXTable"};
inline const RoleName RoleName::application{"AXApplication"};
inline const RoleName RoleName::group{"AXGroup"};
inline const RoleName RoleName::radioGroup{"AXRadioGroup"};
inline const RoleName RoleName::list{"AXList"};
inline const RoleName RoleName::scrollBar{"AXScrollBar"};
inline const RoleName RoleName::valueIndicator{"AXValueIndicator"};
inline const RoleName RoleName::image{"AXImage"};
inline const RoleName RoleName::menuBar{"AXMenuBar"};
inline const RoleName RoleName::menu{"AXMenu"};
inline const RoleName RoleName::menuItem{"AXMenuItem"};
inline const RoleName RoleName::menuBarItem{"AXMenuBarItem"};
inline const RoleName RoleName::column{"AXColumn"};
inline const RoleName RoleName::row{"AXRow"};
inline const RoleName RoleName::toolbar{"AXToolbar"};
inline const RoleName RoleName::busyIndicator{"AXBusyIndicator"};
inline const RoleName RoleName::progressIndicator{"AXProgressIndicator"};
inline const RoleName RoleName::window{"AXWindow"};
inline const RoleName RoleName::drawer{"AXDrawer"};
inline const RoleName RoleName::systemWide{"AXSystemWide"};
inline const RoleName RoleName::outline{"AXOutline"};
inline const RoleName RoleName::incrementor{"AXIncrementor"};
inline const RoleName RoleName::browser{"AXBrowser"};
inline const RoleName RoleName::comboBox{"AXComboBox"};
inline const RoleName RoleName::splitGroup{"AXSplitGroup"};
inline const RoleName RoleName::splitter{"AXSplitter"};
inline const RoleName RoleName::colorWell{"AXColorWell"};
inline const RoleName RoleName::growArea{"AXGrowArea"};
inline const RoleName RoleName::sheet{"AXSheet"};
inline const RoleName RoleName::helpTag{"AXHelpTag"};
inline const RoleName RoleName::matte{"AXMatte"};
inline const RoleName RoleName::ruler{"AXRuler"};
inline const RoleName RoleName::rulerMarker{"AXRulerMarker"};
inline const RoleName RoleName::link{"AXLink"};
inline const RoleName RoleName::disclosureTriangle{"AXDisclosureTriangle"};
inline const RoleName RoleName::grid{"AXGrid"};
inline const RoleName RoleName::relevanceIndicator{"AXRelevanceIndicator"};
inline const RoleName RoleName::levelIndicator{"AXLevelIndicator"};
inline const RoleName RoleName::cell{"AXCell"};
inline const RoleName RoleName::popover{"AXPopover"};
inline const RoleName RoleName::layoutArea{"AXLayoutArea"};
inline const RoleName RoleName::layoutItem{"AXLayoutItem"};
inline const RoleName RoleName::handle{"AXHandle"};

}  // namespace handwell

template <>
struct std::hash<handwell::RoleName> : handwell::AXNameHash<handwell::RoleName> {};
