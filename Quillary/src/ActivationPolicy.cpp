#include "Quillary/ActivationPolicy.h"

namespace quillary {

std::string debugDescription(platform::ActivationPolicy policy) {
    switch (policy) {
        case platform::ActivationPolicy::regular:
            return ".regular";
        case platform::ActivationPolicy::accessory:
            return ".accessory";
        case platform::ActivationPolicy::prohibited:
            return ".prohibited";
    }
    // The text names where the description lives, so that an unexpected value in a trace says
    // where to teach it the new case.
    return "unknown - update 13:Quillary/ActivationPolicy";
}

}  // namespace quillary
