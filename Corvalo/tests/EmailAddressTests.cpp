#include "Corvalo/EmailAddress.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "platform/formats/PropertyListDecoder.h"
#include "platform/formats/PropertyListEncoder.h"

namespace {

using corvalo::EmailAddress;
using Level = EmailAddress::SupportLevel;
using platform::PropertyListDictionary;
using platform::PropertyListValue;

// What validation makes of a text: the grade's name, or the error's description.
std::string outcome(const std::string& text, bool requireTLD) {
    try {
        switch (EmailAddress::validate(text, requireTLD)) {
            case Level::widelySupported:
                return "widelySupported";
            case Level::mostlySupported:
                return "mostlySupported";
            case Level::technicallySupported:
                return "technicallySupported";
        }
        return "unknown grade";
    } catch (const platform::Error& error) {
        return error.description();
    }
}

std::string repeated(std::size_t count, const std::string& piece = "a") {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

struct Case {
    std::string name;
    std::string text;
    bool requireTLD;
    std::string expected;
};

TEST(EmailAddressTest, ValidationGradesOrNamesTheFirstFailedRule) {
    const std::string label63 = repeated(63);
    const std::string emoji = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9";  // one character
    const std::vector<Case> cases = {
        // Whole-text lengths, counted in characters.
        {"3 characters, dotless domain allowed", "a@b", false, "technicallySupported"},
        {"3 characters, top-level domain required", "a@b", true, "DomainError.hasNoTLD"},
        {"2 characters", "a@", true, "EmailError.invalidLength"},
        {"256 characters", repeated(64) + "@" + repeated(187) + ".com", true,
         "EmailError.invalidLength"},
        {"255 characters",
         "a@" + repeated(63) + "." + repeated(63) + "." + repeated(63) + "." + repeated(61), true,
         "widelySupported"},
        {"an emoji counts once", emoji + "@b.c", true, "widelySupported"},
        {"an emoji of many code points fills no length", "a@" + emoji, true,
         "DomainError.hasNoTLD"},
        // Local section.
        {"local 64", repeated(64) + "@b.com", true, "widelySupported"},
        {"local 65", repeated(65) + "@b.com", true, "EmailError.localSectionInvalidLength"},
        {"empty local", "@b.com", true, "EmailError.localSectionInvalidLength"},
        {"local starts with dot", ".a@b.com", true, "EmailError.localSectionStartsOrEndsWithDot"},
        {"local ends with dot", "a.@b.com", true, "EmailError.localSectionStartsOrEndsWithDot"},
        {"local with ..", "a..b@b.com", true, "EmailError.localSectionHasConsecutiveDots"},
        {"letters of any script", "\xD0\xB8\xD0\xBC\xD1\x8F@b.com", true, "widelySupported"},
        // The scan.
        {"no @", "abc.def", true, "EmailError.invalidFormat"},
        {"@ last", "abc@", true, "DomainError.invalidLength"},
        {"second unquoted @", "a@b@c.com", true, "DomainError.hasInvalidCharacters"},
        {"quoted space and @", "\"a b@c\"@d.com", true, "technicallySupported"},
        {"quoted space is not counted", "\"" + repeated(62) + " \"@d.com", true,
         "technicallySupported"},
        {"dots meet once the quoted space is left out", "\"a. .b\"@d.com", true,
         "EmailError.localSectionHasConsecutiveDots"},
        {"closing quote not before @", "\"ab\"c@d.com", true,
         "EmailError.quotesMustCoverEntireLocalSection"},
        {"closing quote ends the text", "x\"ab\"", true,
         "EmailError.quotesMustCoverEntireLocalSection"},
        {"quote never closed", "\"ab@d.com", true, "EmailError.invalidFormat"},
        {"opening quote last", "abc\"", true, "DomainError.invalidLength"},
        {"text before the opening quote", "x\"a\"@d.com", true, "technicallySupported"},
        {"escape inside quotes", "\"a\\\"b\"@d.com", true, "technicallySupported"},
        {"escape outside quotes", "a\\b@d.com", true,
         "EmailError.escapesAndSpacesOnlyAllowedWithinQuotes"},
        {"space outside quotes", "a b@d.com", true,
         "EmailError.escapesAndSpacesOnlyAllowedWithinQuotes"},
        {"escape ends the text", "\"ab\\", true, "EmailError.escapedSequenceUnfinished"},
        {"@ fused with a combining mark",
         "ab@\xCC\x81"
         "d.com",
         true, "EmailError.scannerError"},
        {"NUL byte", std::string("a\0b@d.com", 9), true, "EmailError.invalidFormat"},
        // Grades.
        {"plus", "a+b@d.com", true, "mostlySupported"},
        {"plus and percent", "a+b%c@d.com", true, "technicallySupported"},
        {"slash", "a/b@d.com", true, "technicallySupported"},
        {"dollar", "a$@d.com", true, "technicallySupported"},
        {"dotted domain without requirement", "a@d.com", false, "widelySupported"},
        // Domain.
        {"label 63", "a@" + label63 + ".com", true, "widelySupported"},
        {"label 64", "a@" + label63 + "a.com", true,
         "DomainError.hasSectionWithInvalidCharacterCount"},
        {"domain of 253",
         "a@" + repeated(63) + "." + repeated(63) + "." + repeated(63) + "." + repeated(61), true,
         "widelySupported"},
        {"domain .. before leading dot", "a@.b..c", true, "DomainError.hasConsecutiveDots"},
        {"domain leading dot", "a@.b.c", true, "DomainError.startsOrEndsWithDot"},
        {"domain trailing dot", "a@b.c.", true, "DomainError.startsOrEndsWithDot"},
        {"domain leading hyphen", "a@-b.c", true, "DomainError.startsOrEndsWithHyphen"},
        {"inner label hyphens pass", "a@b-.-c.d", true, "widelySupported"},
        {"bracketed literal", "a@[1.2.3.4]", true, "DomainError.hasInvalidCharacters"},
        {"underscore", "a@b_c.d", true, "DomainError.hasInvalidCharacters"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(c.text, c.requireTLD), c.expected) << c.name;
    }
}

TEST(EmailAddressTest, ConstructionKeepsTheTextAndComparesByItAlone) {
    EXPECT_FALSE(EmailAddress::fromRawValue("a@b"));
    const auto plain = EmailAddress::fromRawValue("Some.One+x@Example.org");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->rawValue(), "Some.One+x@Example.org");
    EXPECT_EQ(plain->supportLevel(), Level::mostlySupported);
    EXPECT_TRUE(plain->requireTLD());

    EXPECT_THROW(EmailAddress("a@b", true), EmailAddress::DomainError);
    EXPECT_THROW(EmailAddress("ab", false), EmailAddress::EmailError);
    const EmailAddress dotless("a@b.c", false);
    EXPECT_EQ(dotless, EmailAddress("a@b.c", true));
    EXPECT_EQ(std::hash<EmailAddress>{}(dotless),
              std::hash<EmailAddress>{}(*EmailAddress::fromRawValue("a@b.c")));
    EXPECT_EQ((std::unordered_set<EmailAddress>{dotless, EmailAddress("a@b.c", true)}.size()), 1u);
}

TEST(EmailAddressTest, GradesAndErrorsByRawValue) {
    EXPECT_EQ(EmailAddress::supportLevel(0), Level::widelySupported);
    EXPECT_EQ(EmailAddress::supportLevel(2), Level::technicallySupported);
    EXPECT_FALSE(EmailAddress::supportLevel(3));
    EXPECT_FALSE(EmailAddress::supportLevel(-1));
    EXPECT_LT(Level::widelySupported, Level::mostlySupported);
    EXPECT_GE(Level::technicallySupported, Level::mostlySupported);

    using EmailError = EmailAddress::EmailError;
    using DomainError = EmailAddress::DomainError;
    EXPECT_EQ(EmailError::fromName("noAtSign"), EmailError(EmailError::Case::noAtSign));
    EXPECT_FALSE(EmailError::fromName("NoAtSign"));
    EXPECT_EQ(EmailError(EmailError::Case::invalidFormat).name(), "invalidFormat");
    EXPECT_EQ(DomainError(DomainError::Case::hasNoTLD).description(), "DomainError.hasNoTLD");
    EXPECT_EQ(std::hash<EmailError>{}(EmailError::Case::invalidLength),
              std::hash<std::string>{}("invalidLength"));
}

PropertyListValue encoded(const EmailAddress& address) {
    return platform::PropertyListEncoder{}.encodeToPropertyList(address);
}

EmailAddress decoded(const PropertyListValue& value) {
    return platform::PropertyListDecoder{}.decodeFromPropertyList<EmailAddress>(value);
}

TEST(EmailAddressTest, CodedForms) {
    const EmailAddress required("a+b@c.d", true);
    EXPECT_EQ(encoded(required), PropertyListValue("a+b@c.d"));
    EXPECT_EQ(decoded(encoded(required)).supportLevel(), Level::mostlySupported);

    const EmailAddress dotless("a@b", false);
    const PropertyListValue record =
        PropertyListDictionary{{"rawValue", "a@b"}, {"requireTLD", false}};
    EXPECT_EQ(encoded(dotless), record);
    const EmailAddress back = decoded(record);
    EXPECT_EQ(back, dotless);
    EXPECT_FALSE(back.requireTLD());
    EXPECT_EQ(back.supportLevel(), Level::technicallySupported);

    const EmailAddress withoutFlag = decoded(PropertyListDictionary{{"rawValue", "a@b.c"}});
    EXPECT_TRUE(withoutFlag.requireTLD());

    // A bare dotless text falls through to the record, which is not there.
    try {
        decoded(PropertyListValue("a@b"));
        ADD_FAILURE() << "decoded a dotless bare text";
    } catch (const platform::DecodingError& error) {
        EXPECT_EQ(error.kind(), platform::DecodingError::Kind::typeMismatch);
    }
    EXPECT_THROW(decoded(PropertyListValue("abc")), EmailAddress::EmailError);
    EXPECT_THROW(decoded(PropertyListDictionary{{"rawValue", "a@b"}}), EmailAddress::DomainError);
    EXPECT_THROW(decoded(PropertyListDictionary{{"requireTLD", false}}), platform::DecodingError);
}

}  // namespace
