#include "Quillary/UpdateFeed.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace quillary {
namespace {

// The version's parts; nothing for a text that is not dotted decimal numbers.
std::optional<std::vector<unsigned long long>> versionParts(std::string_view version) {
    std::vector<unsigned long long> parts;
    while (true) {
        const std::size_t dot = version.find('.');
        const std::string_view part = version.substr(0, dot);
        unsigned long long value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || error != std::errc() || end != part.data() + part.size()) {
            return std::nullopt;
        }
        parts.push_back(value);
        if (dot == std::string_view::npos) return parts;
        version.remove_prefix(dot + 1);
    }
}

bool isWebAddress(const std::string& url) {
    return url.starts_with("https://") || url.starts_with("http://");
}

}  // namespace

std::vector<Release> parseUpdateFeed(std::string_view json) {
    if (json.size() > maximumFeedSize) throw UpdateFeedError("the update feed is too large");
    const nlohmann::json feed = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (feed.is_discarded() || !feed.is_object() || !feed.contains("releases") ||
        !feed["releases"].is_array()) {
        throw UpdateFeedError("the update feed is not a list of releases");
    }
    std::vector<Release> releases;
    for (const nlohmann::json& entry : feed["releases"]) {
        if (!entry.is_object()) continue;
        const auto text = [&](const char* key) -> std::optional<std::string> {
            const auto found = entry.find(key);
            if (found == entry.end() || !found->is_string()) return std::nullopt;
            return found->get<std::string>();
        };
        Release release{.version = text("version").value_or(""),
                        .channel = text("channel").value_or(""),
                        .url = text("url").value_or("")};
        if (!versionParts(release.version) || !isWebAddress(release.url)) continue;
        releases.push_back(std::move(release));
    }
    return releases;
}

std::optional<int> compareVersions(std::string_view a, std::string_view b) {
    const auto left = versionParts(a);
    const auto right = versionParts(b);
    if (!left || !right) return std::nullopt;
    for (std::size_t i = 0; i < std::max(left->size(), right->size()); ++i) {
        const unsigned long long x = i < left->size() ? (*left)[i] : 0;
        const unsigned long long y = i < right->size() ? (*right)[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

std::optional<Release> newestRelease(const std::vector<Release>& releases,
                                     std::string_view currentVersion,
                                     const std::set<std::string>& allowedChannels) {
    std::optional<Release> newest;
    for (const Release& release : releases) {
        if (!release.channel.empty() && !allowedChannels.contains(release.channel)) continue;
        if (compareVersions(release.version, currentVersion).value_or(0) <= 0) continue;
        if (newest && compareVersions(release.version, newest->version).value_or(0) <= 0) continue;
        newest = release;
    }
    return newest;
}

}  // namespace quillary
