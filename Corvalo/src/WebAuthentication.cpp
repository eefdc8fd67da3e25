#include "Corvalo/WebAuthentication.h"

#include "Corvalo/OptionalError.h"

namespace corvalo {

platform::Result<platform::URL> webAuthenticationResult(const std::optional<platform::URL>& url,
                                                        std::exception_ptr error) {
    if (error) return platform::Result<platform::URL>::failure(std::move(error));
    if (url) return platform::Result<platform::URL>::success(*url);
    return platform::Result<platform::URL>::failure(
        std::make_exception_ptr(OptionalError<platform::URL>::nilValue()));
}

}  // namespace corvalo
