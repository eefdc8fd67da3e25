#include "Handwell/ActionName.h"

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
