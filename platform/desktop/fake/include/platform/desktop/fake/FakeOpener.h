#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/desktop/Opener.h"

namespace platform {

// Records what it is asked to open and reveal. Main thread only.
class FakeOpener final : public Opener {
public:
    std::vector<std::string> opened;
    std::vector<std::vector<std::filesystem::path>> revealed;
    bool acceptsURLs = true;
    std::string fileViewer = "com.apple.finder";

    bool openURL(const std::string& url) override {
        opened.push_back(url);
        return acceptsURLs;
    }
    void revealInFileViewer(const std::vector<std::filesystem::path>& paths) override {
        revealed.push_back(paths);
    }
    std::string fileViewerBundleIdentifier() const override { return fileViewer; }
};

}  // namespace platform
