#pragma once

#include <string>

#include "platform/desktop/RunningApplication.h"

namespace quillary {

// ".regular", ".accessory", ".prohibited", and for any other value the fixed text
// "unknown - update 13:Quillary/ActivationPolicy".
std::string debugDescription(platform::ActivationPolicy policy);

}  // namespace quillary
