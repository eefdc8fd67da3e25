#include "Corvalo/ContinuationProxyError.h"

namespace corvalo {

std::string ContinuationProxyError::description() const {
    switch (case_) {
        case Case::anotherWaiterAttached:
            return "ContinuationProxyError.anotherWaiterAttached";
        case Case::alreadyCompleted:
            return "ContinuationProxyError.alreadyCompleted";
        case Case::proxyDestroyed:
            return "ContinuationProxyError.proxyDestroyed";
    }
    return "ContinuationProxyError";
}

}  // namespace corvalo
