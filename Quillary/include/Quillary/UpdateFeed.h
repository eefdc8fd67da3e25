#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/values/Error.h"

namespace quillary {

// One release an update feed announces.
struct Release {
    // Dotted numbers: "1.2.0".
    std::string version;
    // Empty for the default channel, which is always offered.
    std::string channel;
    // The web page of the release (http or https), opened only when the user asks.
    std::string url;

    friend bool operator==(const Release&, const Release&) = default;
};

// An update feed that cannot be read.
class UpdateFeedError final : public platform::Error {
public:
    explicit UpdateFeedError(std::string text) : text_(std::move(text)) {}
    std::string description() const override { return text_; }

private:
    std::string text_;
};

// The releases of an update feed, a JSON object:
//   {"releases": [{"version": "1.2.0", "channel": "staging", "url": "https://..."}, ...]}
// "channel" may be absent (the default channel). A release without a usable version or web
// address (not http or https) is left out; a text that is not such an object, or is larger
// than maximumFeedSize, throws UpdateFeedError.
std::vector<Release> parseUpdateFeed(std::string_view json);
inline constexpr std::size_t maximumFeedSize = 1024 * 1024;

// Compares dotted version numbers part by part, a missing part counting as 0 ("1.2" equals
// "1.2.0"); nothing when either is not one or more dot-separated decimal numbers.
std::optional<int> compareVersions(std::string_view a, std::string_view b);

// The newest release above `currentVersion` on the default channel or an allowed one;
// nothing when there is none.
std::optional<Release> newestRelease(const std::vector<Release>& releases,
                                     std::string_view currentVersion,
                                     const std::set<std::string>& allowedChannels);

}  // namespace quillary
