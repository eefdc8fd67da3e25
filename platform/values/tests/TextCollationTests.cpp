#include "platform/values/TextCollation.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::TextCollation;

struct OrderCase {
    const char* what;
    const char* locale;
    std::string before;
    std::string after;  // equal to `before` where the two count as equal
    bool equal = false;
};

// Each pair in both directions, by comparison and by sort key alike.
TEST(TextCollationTest, OrdersAsAReaderOfTheLanguageDoes) {
    const OrderCase cases[] = {
        {"lower case among capitals", "", "gedit", "Xfce Terminal"},
        {"capitals among lower case", "en_US.UTF-8", "Firefox ESR", "gimp"},
        {"case alone counts for nothing", "C", "GIMP", "gimp", true},
        {"an accent counts after the letters", "", "\xC3\x89" "diteur", "emacs"},
        {"then before the same letters accented", "", "emacs", "\xC3\xA9macs"},
        {"composed and decomposed forms are one", "", "\xC3\xA9", "e\xCC\x81", true},
        {"digits before letters", "POSIX", "2048", "abc"},
        {"a German reads \xC3\xB6 as o", "de_DE.UTF-8", "\xC3\xB6l", "pfad"},
        {"a Swede puts \xC3\xB6 after z", "sv_SE.UTF-8@euro", "zebra", "\xC3\xB6l"},
        {"an unknown language takes the common order", "xx_YY", "gedit", "Xfce"},
        {"ill-formed bytes sort as replacement characters", "", "a\xFF", "a\xEF\xBF\xBD", true},
    };
    for (const OrderCase& c : cases) {
        const TextCollation collation(c.locale);
        const int expected = c.equal ? 0 : -1;
        EXPECT_EQ(collation.compare(c.before, c.after), expected) << c.what;
        EXPECT_EQ(collation.compare(c.after, c.before), -expected) << c.what;
        const std::string before = collation.sortKey(c.before);
        const std::string after = collation.sortKey(c.after);
        EXPECT_EQ(before.compare(after) < 0, !c.equal) << c.what;
        EXPECT_EQ(before == after, c.equal) << c.what;
    }
}

TEST(TextCollationTest, TakesTheLocaleForSortingFromTheEnvironment) {
    struct Case {
        const char* all;
        const char* collate;
        const char* lang;
        bool swedish;
    };
    const Case cases[] = {
        {nullptr, nullptr, "sv_SE.UTF-8", true},
        {nullptr, "sv_SE.UTF-8", "de_DE.UTF-8", true},
        {"de_DE.UTF-8", "sv_SE.UTF-8", "sv_SE.UTF-8", false},
        {"", "sv_SE.UTF-8", nullptr, true},
        {nullptr, nullptr, nullptr, false},
    };
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(variable);
        saved.emplace_back(variable, value ? std::optional<std::string>(value) : std::nullopt);
    }
    const auto set = [](const char* variable, const char* value) {
        if (value) {
            setenv(variable, value, 1);
        } else {
            unsetenv(variable);
        }
    };
    for (const Case& c : cases) {
        set("LC_ALL", c.all);
        set("LC_COLLATE", c.collate);
        set("LANG", c.lang);
        const TextCollation collation = TextCollation::forEnvironment();
        EXPECT_EQ(collation.compare("zebra", "\xC3\xB6l") < 0, c.swedish)
            << (c.all ? c.all : "-") << " " << (c.collate ? c.collate : "-") << " "
            << (c.lang ? c.lang : "-");
    }
    for (const auto& [variable, value] : saved) set(variable, value ? value->c_str() : nullptr);
}

TEST(TextCollationTest, SortKeysOfLongTextsAreWhole) {
    const TextCollation collation("");
    const std::string longer(5000, 'a');
    EXPECT_LT(collation.sortKey(longer), collation.sortKey(longer + "b"));
    EXPECT_LT(collation.sortKey(""), collation.sortKey("a"));
}

}  // namespace
