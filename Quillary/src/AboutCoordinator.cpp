#include "Quillary/AboutCoordinator.h"

#include <system_error>

#include "Quillary/AssetSymbols.h"
#include "Quillary/ChildWindow.h"

namespace quillary {
namespace {

std::string infoText(const platform::Bundle& bundle, const char* key) {
    if (!bundle.infoDictionary) return {};
    const platform::PropertyListValue* entry = bundle.infoDictionary->find(key);
    if (entry == nullptr) return {};
    if (const std::string* text = entry->string()) return *text;
    return {};
}

// "file://" and the path, every byte but the unreserved ones and '/' percent-encoded.
std::string fileURL(const std::filesystem::path& path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const unsigned char byte : path.string()) {
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                           byte == '_' || byte == '~' || byte == '/';
        if (plain) {
            url += static_cast<char>(byte);
        } else {
            url += '%';
            url += hex[byte >> 4];
            url += hex[byte & 0xF];
        }
    }
    return url;
}

}  // namespace

AboutInfo AboutInfo::fromBundle(const platform::Bundle& bundle) {
    AboutInfo info;
    info.appName = infoText(bundle, "CFBundleName");
    info.version = infoText(bundle, "CFBundleShortVersionString");
    info.build = infoText(bundle, "CFBundleVersion");
    info.copyright = infoText(bundle, "NSHumanReadableCopyright");
    const std::filesystem::path readme = AssetSymbols::resourcesDirectory(bundle) / "README.md";
    std::error_code error;
    if (std::filesystem::is_regular_file(readme, error)) info.developerNameLink = fileURL(readme);
    return info;
}

std::string AboutInfo::credit() const {
    if (developerNameLink) return "Developed by [" + developerName + "](" + *developerNameLink + ")";
    return "Developed by " + developerName;
}

std::shared_ptr<AboutCoordinator> AboutCoordinator::make(
    std::shared_ptr<ActivationController> activationController,
    std::shared_ptr<CoordinatorProtocol> parent, AboutInfo info, const WindowFactory& makeWindow,
    platform::Executor& mainExecutor) {
    auto coordinator = std::make_shared<AboutCoordinator>(
        Passkey{}, std::move(activationController), std::move(parent), std::move(info));
    coordinator->rootController_ = makeWindow(coordinator->info_);
    attachWindowDelegate(true, coordinator, mainExecutor);
    return coordinator;
}

AboutCoordinator::AboutCoordinator(Passkey,
                                   std::shared_ptr<ActivationController> activationController,
                                   std::shared_ptr<CoordinatorProtocol> parent, AboutInfo info)
    : parent_(std::move(parent)),
      activationController_(std::move(activationController)),
      info_(std::move(info)) {}

platform::Task<void> AboutCoordinator::tearDown() {
    closeChildWindow(rootController_, *activationController_, "The about coordinator");
    co_return;
}

}  // namespace quillary
