#include "Handwell/ActionName.h"

// Defined here once rather than inline in the header: an inline variable made at run time
// gives every source that includes the header a guarded initialiser of its own, which the
// program runs, and keeps in memory, at start.
namespace handwell {

const ActionName ActionName::press{"AXPress"};
const ActionName ActionName::increment{"AXIncrement"};
const ActionName ActionName::decrement{"AXDecrement"};
const ActionName ActionName::confirm{"AXConfirm"};
const ActionName ActionName::pick{"AXPick"};
const ActionName ActionName::cancel{"AXCancel"};
const ActionName ActionName::raise{"AXRaise"};
const ActionName ActionName::showMenu{"AXShowMenu"};
const ActionName ActionName::deleteAction{"AXDelete"};
const ActionName ActionName::showAlternateUI{"AXShowAlternateUI"};
const ActionName ActionName::showDefaultUI{"AXShowDefaultUI"};

}  // namespace handwell
