#pragma once

#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/values/URL.h"

namespace platform {

// A sign-in through a web page: made with the page's URL, the URL scheme the page calls back
// with, and a handler for the outcome (the callback URL, or an error). Showing the page and
// catching the callback belong to a browser integration this desktop does not have, so a
// session here is only made and answered: whoever catches the callback hands it to complete().
class WebAuthenticationSession {
public:
    using CompletionHandler =
        std::function<void(const std::optional<URL>& callbackURL, std::exception_ptr error)>;

    WebAuthenticationSession(URL url, std::optional<std::string> callbackURLScheme,
                             CompletionHandler completionHandler)
        : url_(std::move(url)),
          callbackURLScheme_(std::move(callbackURLScheme)),
          completionHandler_(std::move(completionHandler)) {}

    const URL& url() const { return url_; }
    const std::optional<std::string>& callbackURLScheme() const { return callbackURLScheme_; }

    // Hands the outcome to the handler, on the calling thread. The session keeps the handler
    // until then and lets it go after, so a second answer reaches nobody.
    void complete(const std::optional<URL>& callbackURL, std::exception_ptr error) {
        CompletionHandler handler;
        {
            std::lock_guard lock(mutex_);
            handler = std::move(completionHandler_);
            completionHandler_ = nullptr;
        }
        if (handler) handler(callbackURL, std::move(error));
    }

private:
    URL url_;
    std::optional<std::string> callbackURLScheme_;
    std::mutex mutex_;
    CompletionHandler completionHandler_;
};

}  // namespace platform
