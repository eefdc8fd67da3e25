/*
 * Checks that a web authentication session passes the platform's answer to its completion once
 * only. The error is chosen over the URL when both arrive, and a corvalo::AnyOptionalError is
 * given when neither does. Each case builds a fresh session, completes it twice and inspects the
 * collected results.
 */
#include "Corvalo/WebAuthentication.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "Corvalo/OptionalError.h"

namespace {

using platform::URL;

TEST(WebAuthenticationTest, TheCompletionGetsOneResultForEachCallback) {
    const URL page = *URL::parse("https://example.org/sign-in");
    const URL callback = *URL::parse("quillary://done?code=1");
    auto failure = std::make_exception_ptr(std::runtime_error("refused"));

    struct Case {
        const char* name;
        std::optional<URL> url;
        std::exception_ptr error;
    };
    // The three rows follow the order of precedence: error first, then URL, then nothing.
    for (const Case& c : {Case{"URL and error: the error", callback, failure},
                          Case{"URL only: the URL", callback, nullptr},
                          Case{"neither: nil value", std::nullopt, nullptr}}) {
        std::vector<platform::Result<URL>> results;
        auto session = corvalo::makeWebAuthenticationSession(
            page, "quillary", [&](platform::Result<URL> result) { results.push_back(result); });
        EXPECT_EQ(session->url(), page);
        EXPECT_EQ(session->callbackURLScheme(), "quillary");
        EXPECT_TRUE(results.empty()) << c.name;  // nothing happens until the platform answers

        session->complete(c.url, c.error);
        // The second answer carries a valid URL, so a single result shows that the first answer
        // stays final.
        session->complete(callback, nullptr);  // a second answer reaches nobody
        ASSERT_EQ(results.size(), 1u) << c.name;
        if (c.error) {
            EXPECT_EQ(results[0].error(), failure) << c.name;
        } else if (c.url) {
            EXPECT_EQ(results[0].value(), callback) << c.name;
        } else {
            // With neither a URL nor an error, the stored error rethrows as AnyOptionalError.
            EXPECT_THROW(std::rethrow_exception(results[0].error()), corvalo::AnyOptionalError);
        }
    }
}

}  // namespace
