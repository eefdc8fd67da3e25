#pragma once

#include "Stage.h"

namespace quillary::bench {

// One program with thousands of windows: what each new window costs Quillary to take in,
// how long the switch to that program through the panel's menu holds Quillary up and takes
// to draw, and how soon the chord shows its panel then, with 300 windows and again with 3000.
// The program's windows stay open; the panel is hidden at the end, that program selected.
void measureManyWindows(Stage& stage);

}  // namespace quillary::bench
