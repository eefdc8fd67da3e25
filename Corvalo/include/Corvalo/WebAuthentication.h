#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <platform/values/Result.h>
#include <platform/values/URL.h>
#include <platform/system/WebAuthenticationSession.h>

namespace corvalo {

// A web sign-in session whose completion receives one result instead of an optional URL and an
// optional error: the error when one is given (whatever the URL), else the URL, else a
// nil-value OptionalError for the URL type. The session is returned unstarted.
template <class Session = platform::WebAuthenticationSession>
std::shared_ptr<Session> makeWebAuthenticationSession(
    platform::URL url, std::optional<std::string> callbackURLScheme,
    std::function<void(platform::Result<platform::URL>)> completion);

// The adapter itself: one result from what the platform hands the handler.
platform::Result<platform::URL> webAuthenticationResult(const std::optional<platform::URL>& url,
                                                        std::exception_ptr error);

template <class Session>
std::shared_ptr<Session> makeWebAuthenticationSession(
    platform::URL url, std::optional<std::string> callbackURLScheme,
    std::function<void(platform::Result<platform::URL>)> completion) {
    return std::make_shared<Session>(
        std::move(url), std::move(callbackURLScheme),
        [completion = std::move(completion)](const std::optional<platform::URL>& callbackURL,
                                             std::exception_ptr error) {
            completion(webAuthenticationResult(callbackURL, std::move(error)));
        });
}

}  // namespace corvalo
