/*
 * Tests the update feed: parseUpdateFeed turns JSON text into Release values, skips entries it
 * cannot use and throws UpdateFeedError for text that is not a feed. compareVersions orders dotted
 * version numbers or gives no answer for malformed ones. newestRelease picks the highest release
 * above the current version from the unnamed channel plus the channels allowed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Quillary/UpdateFeed.h"

namespace {

using quillary::Release;

TEST(UpdateFeed, ReadsTheReleasesAndLeavesOutTheUnusableOnes) {
    // Only http and https links are kept, so the file and javascript entries are dropped. Entries
    // are also dropped for a non-numeric or numeric-typed version, a missing url, or an entry that
    // is not an object. The 1.6 entry shows that a channel that is not a string becomes "" and
    // that unknown keys are ignored.
    const std::vector<Release> releases = quillary::parseUpdateFeed(R"json({
        "releases": [
            {"version": "1.2.0", "url": "https://example.org/1.2.0"},
            {"version": "1.3", "channel": "staging", "url": "http://example.org/1.3"},
            {"version": "1.4", "url": "file:///etc/passwd"},
            {"version": "1.4", "url": "javascript:alert(1)"},
            {"version": "one", "url": "https://example.org/one"},
            {"version": "1.5"},
            {"version": 2, "url": "https://example.org/2"},
            "not a release",
            {"version": "1.6", "channel": 3, "url": "https://example.org/1.6", "extra": true}
        ]})json");
    // Release fields are version, channel, url in that order; the kept entries stay in feed order.
    EXPECT_EQ(releases, (std::vector<Release>{
                            {"1.2.0", "", "https://example.org/1.2.0"},
                            {"1.3", "staging", "http://example.org/1.3"},
                            {"1.6", "", "https://example.org/1.6"},
                        }));
    EXPECT_TRUE(quillary::parseUpdateFeed(R"({"releases": []})").empty());
}

TEST(UpdateFeed, ATextThatIsNoFeedIsAnError) {
    // Each of these throws: empty text, text that is not JSON, a top-level array, releases that is
    // not an array, no releases key, and text one byte longer than maximumFeedSize.
    const std::vector<std::string> texts = {"",
                                            "not json",
                                            "[]",
                                            R"({"releases": {}})",
                                            R"({"other": []})",
                                            std::string(quillary::maximumFeedSize + 1, ' ')};
    for (const std::string& text : texts) {
        EXPECT_THROW(quillary::parseUpdateFeed(text), quillary::UpdateFeedError)
            << text.substr(0, 20);
    }
}

TEST(UpdateFeed, VersionsCompareByTheirNumbers) {
    struct Case {
        const char* a;
        const char* b;
        std::optional<int> order;
    };
    // Versions compare number by number, with missing trailing parts counted as zero: "1.2.0"
    // equals "1.2", and "1.10" is above "1.9" because 10 > 9. An empty part, a letter, a minus
    // sign, a trailing dot or an empty string gives no order at all.
    const std::vector<Case> cases = {
        {"1.2.0", "1.2", 0}, {"1.10", "1.9", 1},   {"1.2", "1.2.1", -1}, {"2", "10", -1},
        {"1.0.0", "1.0.0", 0}, {"1..2", "1.2", {}}, {"1.2a", "1.2", {}},  {"", "1", {}},
        {"1.-2", "1", {}},     {"1.2.", "1.2", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quillary::compareVersions(c.a, c.b), c.order) << c.a << " " << c.b;
    }
}

TEST(UpdateFeed, TheNewestReleaseOnTheChannelsAllowed) {
    const std::vector<Release> releases = {
        {"1.1", "", "https://e/1.1"},
        {"1.3", "staging", "https://e/1.3"},
        {"1.2", "", "https://e/1.2"},
        {"1.4", "nightly", "https://e/1.4"},
    };
    // With no channel allowed, only releases with channel "" count; 1.2 wins over 1.1 though it
    // comes later in the list, and the nightly 1.4 is never picked here.
    EXPECT_EQ(quillary::newestRelease(releases, "1.0", {})->version, "1.2");
    EXPECT_EQ(quillary::newestRelease(releases, "1.0", {"staging"})->version, "1.3");
    // A release must be strictly newer: current 1.2, or 1.3.0 equal to 1.3, gives nothing, as does
    // a current version that cannot be read.
    EXPECT_EQ(quillary::newestRelease(releases, "1.2", {}), std::nullopt);
    EXPECT_EQ(quillary::newestRelease(releases, "1.3.0", {"staging"}), std::nullopt);
    EXPECT_EQ(quillary::newestRelease(releases, "not a version", {}), std::nullopt);
}

}  // namespace
