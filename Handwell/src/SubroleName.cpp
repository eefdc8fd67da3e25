#include "Handwell/SubroleName.h"

namespace handwell {

const SubroleName SubroleName::unknown{"AXUnknown"};
const SubroleName SubroleName::closeButton{"AXCloseButton"};
const SubroleName SubroleName::zoomButton{"AXZoomButton"};
const SubroleName SubroleName::minimizeButton{"AXMinimizeButton"};
const SubroleName SubroleName::toolbarButton{"AXToolbarButton"};
const SubroleName SubroleName::tableRow{"AXTableRow"};
const SubroleName SubroleName::outlineRow{"AXOutlineRow"};
const SubroleName SubroleName::secureTextField{"AXSecureTextField"};
const SubroleName SubroleName::standardWindow{"AXStandardWindow"};
const SubroleName SubroleName::dialog{"AXDialog"};
const SubroleName SubroleName::systemDialog{"AXSystemDialog"};
const SubroleName SubroleName::floatingWindow{"AXFloatingWindow"};
const SubroleName SubroleName::systemFloatingWindow{"AXSystemFloatingWindow"};
const SubroleName SubroleName::incrementArrow{"AXIncrementArrow"};
const SubroleName SubroleName::decrementArrow{"AXDecrementArrow"};
const SubroleName SubroleName::incrementPage{"AXIncrementPage"};
const SubroleName SubroleName::decrementPage{"AXDecrementPage"};
const SubroleName SubroleName::searchField{"AXSearchField"};
const SubroleName SubroleName::textAttachment{"AXTextAttachment"};
const SubroleName SubroleName::textLink{"AXTextLink"};
const SubroleName SubroleName::timeline{"AXTimeline"};
const SubroleName SubroleName::sortButton{"AXSortButton"};
const SubroleName SubroleName::ratingIndicator{"AXRatingIndicator"};
const SubroleName SubroleName::contentList{"AXContentList"};
const SubroleName SubroleName::definitionList{"AXDefinitionList"};
const SubroleName SubroleName::fullScreenButton{"AXFullScreenButton"};
const SubroleName SubroleName::toggle{"AXToggle"};
const SubroleName SubroleName::switchSubrole{"AXSwitch"};
const SubroleName SubroleName::descriptionList{"AXDescriptionList"};

}  // namespace handwell
