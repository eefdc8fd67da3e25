#pragma once

#include <filesystem>

#include "platform/desktop/Bundle.h"
#include "platform/desktop/Image.h"

namespace quillary {

// The images the application ships in its own bundle, by name. The views resolve an asset
// image to the file of that name in the resources directory of the application's bundle.
struct AssetSymbols {
    static constexpr const char* statusBarIconName = "StatusBarIcon";

    // The status item's image, also the last fallback of an application's icon.
    static platform::Image statusBarIcon() { return platform::Image::asset(statusBarIconName); }

    // Contents/Resources of the bundle.
    static std::filesystem::path resourcesDirectory(const platform::Bundle& bundle) {
        return bundle.url / "Contents" / "Resources";
    }
};

}  // namespace quillary
