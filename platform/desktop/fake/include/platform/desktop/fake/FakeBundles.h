#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/Bundle.h"

namespace platform {

// Bundles a test adds, found by their exact location. The applications directory is
// "/Applications" unless a test says otherwise. Main thread only.
class FakeBundles final : public Bundles {
public:
    void add(Bundle bundle) { bundles_[bundle.url] = std::move(bundle); }
    void setMainBundle(Bundle bundle) { main_ = std::move(bundle); }
    void setApplicationsDirectories(std::vector<std::filesystem::path> directories) {
        directories_ = std::move(directories);
    }
    void setIcon(const std::filesystem::path& path, Image icon) { icons_[path] = std::move(icon); }

    std::optional<Bundle> bundle(const std::filesystem::path& url) const override {
        auto it = bundles_.find(url);
        if (it == bundles_.end()) return std::nullopt;
        return it->second;
    }
    Bundle mainBundle() const override { return main_; }
    std::optional<std::filesystem::path> applicationURL(
        const std::string& bundleIdentifier) const override {
        for (const auto& [url, bundle] : bundles_) {
            if (bundle.bundleIdentifier == bundleIdentifier) return url;
        }
        return std::nullopt;
    }
    std::vector<std::filesystem::path> applicationsDirectories() const override {
        return directories_;
    }
    std::optional<Image> iconForFile(const std::filesystem::path& path) const override {
        auto it = icons_.find(path);
        if (it == icons_.end()) return std::nullopt;
        return it->second;
    }

private:
    std::map<std::filesystem::path, Bundle> bundles_;
    Bundle main_{.url = "/Applications/Quillary.app",
                 .bundleIdentifier = "com.tessaly.wendor.Quillary",
                 .infoDictionary = PropertyListDictionary{},
                 .localizedInfoDictionary = std::nullopt};
    std::vector<std::filesystem::path> directories_{"/Applications"};
    std::map<std::filesystem::path, Image> icons_;
};

}  // namespace platform
