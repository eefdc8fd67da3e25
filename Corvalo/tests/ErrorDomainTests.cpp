#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Corvalo/ErrorDomain.h"
#include "Corvalo/NSErrorCodes.h"
#include "platform/values/NSError.h"

namespace {

using corvalo::ErrorDomain;
using corvalo::NSErrorCodes;

TEST(ErrorDomain, ComparesWithConstantsLiteralsAndTextsInEitherOrder) {
    const platform::NSError loading{"NSURLErrorDomain", -1001};
    EXPECT_EQ(corvalo::errorDomain(loading), ErrorDomain::urlError());
    EXPECT_TRUE(ErrorDomain::urlError() == "NSURLErrorDomain");
    EXPECT_TRUE("NSURLErrorDomain" == ErrorDomain::urlError());
    EXPECT_TRUE(ErrorDomain::urlError() == std::string{"NSURLErrorDomain"});
    EXPECT_TRUE(std::string{"NSURLErrorDomain"} == ErrorDomain::urlError());
    EXPECT_TRUE(ErrorDomain::urlError() != "NSCocoaErrorDomain");
    EXPECT_TRUE("NSCocoaErrorDomain" != ErrorDomain::urlError());

    const ErrorDomain literal = "NSCocoaErrorDomain";
    EXPECT_EQ(literal, ErrorDomain::cocoaError());
    EXPECT_NE(literal, ErrorDomain::posixError());
    // Made once: every read gives the same object.
    EXPECT_EQ(&ErrorDomain::coreMLError(), &ErrorDomain::coreMLError());
}

TEST(ErrorDomain, ConstantsCarryThePlatformsTexts) {
    const std::pair<const ErrorDomain&, const char*> table[] = {
        {ErrorDomain::cocoaError(), "NSCocoaErrorDomain"},
        {ErrorDomain::posixError(), "NSPOSIXErrorDomain"},
        {ErrorDomain::osStatus(), "NSOSStatusErrorDomain"},
        {ErrorDomain::locationError(), "kCLErrorDomain"},
        {ErrorDomain::healthKitError(), "com.apple.healthkit"},
        {ErrorDomain::coreSpotlightError(), "CSIndexErrorDomain"},
        {ErrorDomain::metalLogStateError(), "MTLLogStateErrorDomain"},
        {ErrorDomain::visionError(), "com.apple.vis"},
        {ErrorDomain::coreMLError(), "com.apple.CoreML"},
    };
    for (const auto& [domain, text] : table) {
        EXPECT_EQ(domain.rawValue, text);
    }
}

TEST(NSErrorCodes, ComparesWithIntegersInEitherOrder) {
    const NSErrorCodes four = 4;
    EXPECT_TRUE(four == 4);
    EXPECT_TRUE(4 == four);
    EXPECT_TRUE(four != 5);
    EXPECT_TRUE(5 != four);
    EXPECT_FALSE(four == 5);
    EXPECT_TRUE(four == std::int64_t{4});
    EXPECT_EQ(four, NSErrorCodes{4});
}

TEST(NSErrorCodes, ConvertsIntoTypedCodesKeepingTheInteger) {
    const NSErrorCodes timedOut = -1001;
    EXPECT_EQ(timedOut.asURLErrorCode().rawValue, -1001);
    EXPECT_EQ(timedOut.asCocoaErrorCode().rawValue, -1001);
    EXPECT_EQ(timedOut.asCoreDataCode().rawValue, -1001);
    EXPECT_EQ(timedOut.asCloudKitCode()->rawValue, -1001);
    EXPECT_EQ(timedOut.asUserNotificationsCode()->rawValue, -1001);
    EXPECT_EQ(timedOut.asRealityKitCode(), -1001);
    EXPECT_EQ(timedOut.asSpeechRecognitionCode(), -1001);

    // Unsigned codes have no counterpart for a negative integer: nothing, not a stop.
    EXPECT_FALSE(timedOut.asMetalCode().has_value());
    EXPECT_FALSE(timedOut.asMapKitCode().has_value());
    EXPECT_EQ(NSErrorCodes{3}.asMetalCode()->rawValue, 3u);
    EXPECT_EQ(NSErrorCodes{0}.asMapKitCode()->rawValue, 0u);
}

}  // namespace
