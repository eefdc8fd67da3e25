#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Corvalo/MultiError.h"
#include "Corvalo/OptionalError.h"
#include "Corvalo/SimpleError.h"
#include "platform/values/NSError.h"

namespace {

using corvalo::MultiError;
using corvalo::OptionalError;
using corvalo::SimpleError;

// An error that offers only an error description.
struct DescribedOnly : platform::Error {
    explicit DescribedOnly(std::string text) : text(std::move(text)) {}
    std::string description() const override { return text; }
    std::optional<std::string> errorDescription() const override { return text; }
    std::string text;
};

struct Texts {
    std::string name;
    std::shared_ptr<const platform::Error> error;
    std::string description;
    std::string debugDescription;
    std::optional<std::string> errorDescription;
    std::optional<std::string> failureReason;
    std::optional<std::string> recoverySuggestion;
    std::optional<std::string> helpAnchor;
};

template <class E>
std::exception_ptr any(E error) {
    return std::make_exception_ptr(std::move(error));
}

TEST(ErrorTexts, EveryFacetOfEveryErrorValue) {
    const std::string screenshot = "Please provide the developer with a screenshot of this error. ";
    const std::string posix =
        "Error Domain=NSPOSIXErrorDomain Code=2 \"The operation couldn\u2019t be completed. "
        "(NSPOSIXErrorDomain error 2.)\"";
    const std::vector<Texts> table = {
        {"simple error without suggestion",
         std::make_shared<SimpleError>("x", std::nullopt, 7, "f()", "a"), "SimpleError: 'x'",
         "SimpleError: 'x' in a:7 - f()", "SimpleError: 'x'", "SimpleError: 'x' in a:7 - f()",
         screenshot + "a:7 f()", "SimpleError: 'x'"},
        {"simple error with suggestion",
         std::make_shared<SimpleError>("disk full", "Free some space", 12, "save()",
                                       "Corvalo/src/Store.cpp"),
         "SimpleError: 'disk full'",
         "SimpleError: 'disk full' in Corvalo/src/Store.cpp:12 - save()",
         "SimpleError: 'disk full'",
         "SimpleError: 'disk full' in Corvalo/src/Store.cpp:12 - save()", "Free some space",
         "SimpleError: 'disk full'"},
        {"optional error with message",
         std::make_shared<OptionalError<std::string>>(
             OptionalError<std::string>::nilValue("Transform provided nil Optional", 3, "b")),
         "OptionalError.nilValue of String - Transform provided nil Optional",
         "OptionalError.nilValue of String - Transform provided nil Optional",
         "OptionalError.nilValue of String - Transform provided nil Optional",
         "OptionalError.nilValue of String - Transform provided nil Optional",
         "OptionalError.nilValue of String - Transform provided nil Optional",
         "OptionalError.nilValue of String - Transform provided nil Optional"},
        {"optional error without message",
         std::make_shared<OptionalError<std::int64_t>>(
             OptionalError<std::int64_t>::nilValue(std::nullopt, 3, "b")),
         "OptionalError.nilValue of Int", "OptionalError.nilValue of Int",
         "OptionalError.nilValue of Int", "OptionalError.nilValue of Int",
         "OptionalError.nilValue of Int", "OptionalError.nilValue of Int"},
        {"multi error, empty", std::make_shared<MultiError>(), "MultiError: There were 0 errors",
         "MultiError: There were 0 errors: ", "", "", "", ""},
        {"multi error, one element keeps the plural",
         std::make_shared<MultiError>(MultiError{any(platform::NSError{"NSPOSIXErrorDomain", 2})}),
         "MultiError: There were 1 errors", "MultiError: There were 1 errors: " + posix,
         "Unknown Error Description", "Unknown Failure Reason", "No recovery suggestion",
         "No help available"},
        {"multi error, only the second offers texts",
         std::make_shared<MultiError>(
             MultiError{any(std::runtime_error{"plain"}), any(DescribedOnly{"B"})}),
         "MultiError: There were 2 errors",
         "MultiError: There were 2 errors: Error Domain=std::runtime_error Code=1 \"plain\" "
         "UserInfo={NSLocalizedDescription=plain}\n\n"
         "Error Domain=(anonymous namespace)::DescribedOnly Code=1 \"B\" "
         "UserInfo={NSLocalizedDescription=B}",
         "Unknown Error Description\n\nB", "Unknown Failure Reason\n\nUnknown Failure Reason",
         "No recovery suggestion\n\nNo recovery suggestion",
         "No help available\n\nNo help available"},
        {"multi error of simple errors",
         std::make_shared<MultiError>(MultiError{any(SimpleError{"x", std::nullopt, 7, "f()", "a"}),
                                                 any(SimpleError{"y", "Retry", 8, "g()", "b"})}),
         "MultiError: There were 2 errors",
         "MultiError: There were 2 errors: Error Domain=corvalo::SimpleError Code=1 "
         "\"SimpleError: 'x'\" UserInfo={NSHelpAnchor=SimpleError: 'x', "
         "NSLocalizedDescription=SimpleError: 'x', NSLocalizedFailureReason=SimpleError: 'x' in "
         "a:7 - f(), NSLocalizedRecoverySuggestion=" +
             screenshot +
             "a:7 f()}\n\n"
             "Error Domain=corvalo::SimpleError Code=1 \"SimpleError: 'y'\" "
             "UserInfo={NSHelpAnchor=SimpleError: 'y', NSLocalizedDescription=SimpleError: 'y', "
             "NSLocalizedFailureReason=SimpleError: 'y' in b:8 - g(), "
             "NSLocalizedRecoverySuggestion=Retry}",
         "SimpleError: 'x'\n\nSimpleError: 'y'",
         "SimpleError: 'x' in a:7 - f()\n\nSimpleError: 'y' in b:8 - g()",
         screenshot + "a:7 f()\n\nRetry", "SimpleError: 'x'\n\nSimpleError: 'y'"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.error->description(), row.description);
        EXPECT_STREQ(row.error->what(), row.description.c_str());
        EXPECT_EQ(row.error->debugDescription(), row.debugDescription);
        EXPECT_EQ(row.error->errorDescription(), row.errorDescription);
        EXPECT_EQ(row.error->failureReason(), row.failureReason);
        EXPECT_EQ(row.error->recoverySuggestion(), row.recoverySuggestion);
        EXPECT_EQ(row.error->helpAnchor(), row.helpAnchor);
    }
}

}  // namespace
