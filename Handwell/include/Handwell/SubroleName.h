#pragma once

#include "Handwell/AXName.h"

namespace handwell {

// Values of the "AXSubrole" attribute.
struct SubroleName : AXName<SubroleName> {
    using AXName::AXName;

    static const SubroleName unknown;
    static const SubroleName closeButton;
    static const SubroleName zoomButton;
    static const SubroleName minimizeButton;
    static const SubroleName toolbarButton;
    static const SubroleName tableRow;
    static const SubroleName outlineRow;
    static const SubroleName secureTextField;
    static const SubroleName standardWindow;
    static const SubroleName dialog;
    static const SubroleName systemDialog;
    static const SubroleName floatingWindow;
    static const SubroleName systemFloatingWindow;
    static const SubroleName incrementArrow;
    static const SubroleName decrementArrow;
    static const SubroleName incrementPage;
    static const SubroleName decrementPage;
    static const SubroleName searchField;
    static const SubroleName textAttachment;
    static const SubroleName textLink;
    static const SubroleName timeline;
    static const SubroleName sortButton;
    static const SubroleName ratingIndicator;
    static const SubroleName contentList;
    static const SubroleName definitionList;
    static const SubroleName fullScreenButton;
    static const SubroleName toggle;
    static const SubroleName switchSubrole;  // "AXSwitch"; the plain name is a keyword
    static const SubroleName descriptionList;
};

}  // namespace handwell

template <>
struct std::hash<handwell::SubroleName> : handwell::AXNameHash<handwell::SubroleName> {};
