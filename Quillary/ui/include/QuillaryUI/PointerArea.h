#pragma once

#include <memory>

#include "CorvaloUI/WindowPlacement.h"
#include "platform/desktop/EventMonitors.h"

namespace quillary::ui {

// The whole pixels of the work area of the monitor under the pointer, as the desktop tells it
// (monitors that Xinerama alone describes too); nothing without a pointer, or where the desktop
// cannot tell.
corvalo::OpeningArea pointerWorkArea(std::shared_ptr<const platform::Pointer> pointer);

}  // namespace quillary::ui
