#include "Quillary/AppInfo.h"

namespace quillary {

std::string lastPathComponent(const std::filesystem::path& path) {
    std::filesystem::path name = path.filename();
    if (name.empty() && path.has_parent_path() && path != path.root_path()) {
        name = path.parent_path().filename();
    }
    return name.string();
}

std::string appDisplayName(const platform::RunningApplication& application) {
    if (auto name = application.localizedName()) return *name;
    if (auto identifier = application.bundleIdentifier()) return *identifier;
    if (auto url = application.bundleURL()) return lastPathComponent(*url);
    return "Unknown";
}

std::vector<platform::Image> appIcon(const platform::RunningApplication& application) {
    std::vector<platform::Image> candidates;
    if (auto icon = application.icon()) candidates.push_back(*icon);
    candidates.push_back(platform::Image::symbol("circle"));
    candidates.push_back(platform::Image::asset("StatusBarIcon"));
    return candidates;
}

std::optional<std::string> bundleName(const platform::Bundle& bundle) {
    const platform::PropertyListValue* value = nullptr;
    if (bundle.localizedInfoDictionary)
        value = bundle.localizedInfoDictionary->find("CFBundleName");
    if (!value && bundle.infoDictionary) value = bundle.infoDictionary->find("CFBundleName");
    if (!value || !value->string()) return std::nullopt;
    return *value->string();
}

std::int64_t windowID(const handwell::Application::Window& window) {
    return static_cast<std::int64_t>(window.hashValue());
}

}  // namespace quillary
