#pragma once

#include "Stage.h"

namespace quillary::bench {

// What a window whose title changes a hundred times a second (a build's or a download's
// counter in a terminal's title) costs Quillary, with its panel hidden and shown, against the
// same spans with nothing changing: one window of the listed application, and one of another
// application. Its lines go to the stage's report; the panel is hidden again at the end.
void measureTitleChanges(Stage& stage);

}  // namespace quillary::bench
