#include "platform/desktop/x11/KeyboardGrabRecord.h"

namespace platform {

void KeyboardGrabRecord::noteKey(std::uint32_t keyCode, bool down, std::uint32_t time,
                                 bool isModifier) {
    last_ = Key{keyCode, down, time, isModifier};
    if (!down && grab_ && grab_->key == keyCode) grab_->keyUp = true;
}

void KeyboardGrabRecord::noteGrab(std::uint32_t time) {
    // Another event of the grab seen already: the window it left, then the one it entered.
    if (grab_ && grab_->time == time) return;
    Grab grab;
    grab.time = time;
    if (last_ && last_->down && last_->isModifier && last_->time == time) grab.key = last_->code;
    grab_ = grab;
}

void KeyboardGrabRecord::noteUngrab() { grab_.reset(); }

void KeyboardGrabRecord::forget() { grab_.reset(); }

bool KeyboardGrabRecord::heldForShortcut() const {
    return grab_ && grab_->key && !grab_->keyUp;
}

bool KeyboardGrabRecord::outlivedItsKey() const { return grab_ && grab_->key && grab_->keyUp; }

void KeyboardGrabRecord::markTold() {
    if (grab_) grab_->told = true;
}

}  // namespace platform
