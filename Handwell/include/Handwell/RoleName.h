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

}  // namespace handwell

template <>
struct std::hash<handwell::RoleName> : handwell::AXNameHash<handwell::RoleName> {};
