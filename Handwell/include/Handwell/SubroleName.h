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

inline const SubroleName SubroleName::unknown{"AXUnknown"};
inline const SubroleName SubroleName::closeButton{"AXCloseButton"};
inline const SubroleName SubroleName::zoomButton{"AXZoomButton"};
inline const SubroleName SubroleName::minimizeButton{"AXMinimizeButton"};
inline const SubroleName SubroleName::toolbarButton{"AXToolbarButton"};
inline const SubroleName SubroleName::tableRow{"AXTableRow"};
inline const SubroleName SubroleName::outlineRow{"AXOutlineRow"};
inline const SubroleName SubroleName::secureTextField{"AXSecureTextField"};
inline const SubroleName SubroleName::standardWindow{"AXStandardWindow"};
inline const SubroleName SubroleName::dialog{"AXDialog"};
inline const SubroleName SubroleName::systemDialog{"AXSystemDialog"};
inline const SubroleName SubroleName::floatingWindow{"AXFloatingWindow"};
inline const SubroleName SubroleName::systemFloatingWindow{"AXSystemFloatingWindow"};
inline const SubroleName SubroleName::incrementArrow{"AXIncrementArrow"};
inline const SubroleName SubroleName::decrementArrow{"AXDecrementArrow"};
inline const SubroleName SubroleName::incrementPage{"AXIncrementPage"};
inline const SubroleName SubroleName::decrementPage{"AXDecrementPage"};
inline const SubroleName SubroleName::searchField{"AXSearchField"};
inline const SubroleName SubroleName::textAttachment{"AXTextAttachment"};
inline const SubroleName SubroleName::textLink{"AXTextLink"};
inline const SubroleName SubroleName::timeline{"AXTimeline"};
inline const SubroleName SubroleName::sortButton{"AXSortButton"};
inline const SubroleName SubroleName::ratingIndicator{"AXRatingIndicator"};
inline const SubroleName SubroleName::contentList{"AXContentList"};
inline const SubroleName SubroleName::definitionList{"AXDefinitionList"};
inline const SubroleName SubroleName::fullScreenButton{"AXFullScreenButton"};
inline const SubroleName SubroleName::toggle{"AXToggle"};
inline const SubroleName SubroleName::switchSubrole{"AXSwitch"};
inline const SubroleName SubroleName::descriptionList{"AXDescriptionList"};

}  // namespace handwell

template <>
struct std::hash<handwell::SubroleName> : handwell::AXNameHash<handwell::SubroleName> {};
