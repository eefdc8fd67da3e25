#include "Corvalo/TimeoutTask.h"

#include <cxxabi.h>

#include <string>
#include <typeinfo>

#include "Corvalo/FatalError.h"
#include "Corvalo/TypeName.h"

namespace corvalo::detail {

void failWithForeignError(const std::string& failureTypeName, std::exception_ptr error) {
    std::string errorTypeName = "unknown";
    try {
        std::rethrow_exception(error);
    } catch (...) {
        if (const std::type_info* type = abi::__cxa_current_exception_type()) {
            errorTypeName = plainTypeName(*type);
        }
    }
    fatalError("Expected error of type " + failureTypeName + " but got an error of " +
               errorTypeName + ". However, here's the error: " + platform::describe(error));
}

}  // namespace corvalo::detail
