#include "InterimDesktop.h"

#include <unistd.h>

#include <QCursor>
#include <fstream>
#include <sstream>

#include "platform/base/Error.h"
#include "platform/base/MainBundle.h"
#include "platform/base/PropertyListSerialization.h"

namespace quillary::program {
namespace {

class NotAvailable final : public platform::Error {
public:
    explicit NotAvailable(std::string what) : what_(std::move(what)) {}
    std::string description() const override { return what_ + " is not available yet"; }

private:
    std::string what_;
};

class Self final : public platform::RunningApplication {
public:
    explicit Self(const platform::Bundle& bundle) : bundle_(bundle) {}

    pid_t processIdentifier() const override { return getpid(); }
    std::optional<std::string> bundleIdentifier() const override {
        return bundle_.bundleIdentifier;
    }
    std::optional<std::string> localizedName() const override {
        if (!bundle_.infoDictionary) return std::nullopt;
        const platform::PropertyListValue* name = bundle_.infoDictionary->find("CFBundleName");
        if (!name || !name->string()) return std::nullopt;
        return *name->string();
    }
    std::optional<std::filesystem::path> bundleURL() const override { return bundle_.url; }
    std::optional<platform::Image> icon() const override { return std::nullopt; }
    platform::ActivationPolicy activationPolicy() const override {
        return platform::ActivationPolicy::accessory;
    }
    bool isTerminated() const override { return false; }

private:
    platform::Bundle bundle_;
};

class InterimWorkspace final : public platform::Workspace {
public:
    explicit InterimWorkspace(const platform::Bundle& bundle)
        : self_(std::make_shared<Self>(bundle)) {}

    std::vector<std::shared_ptr<platform::RunningApplication>> runningApplications()
        const override {
        return {self_};
    }
    std::shared_ptr<platform::RunningApplication> runningApplication(pid_t pid) const override {
        return pid == self_->processIdentifier() ? self_ : nullptr;
    }
    std::shared_ptr<platform::RunningApplication> currentApplication() const override {
        return self_;
    }
    std::shared_ptr<platform::RunningApplication> frontmostApplication() const override {
        return nullptr;
    }
    platform::Cancellable observeFrontmostApplication(ApplicationHandler handler) override {
        handler(nullptr);
        return {};
    }
    platform::Cancellable observeLaunches(ApplicationHandler) override { return {}; }
    platform::Cancellable observeTerminations(ApplicationHandler) override { return {}; }

private:
    std::shared_ptr<platform::RunningApplication> self_;
};

class InterimBundles final : public platform::Bundles {
public:
    InterimBundles() {
        try {
            main_.url = platform::mainBundleLocation();
        } catch (const std::exception&) {
            return;
        }
        std::ifstream file(main_.url / "Contents" / "Info.plist", std::ios::binary);
        std::ostringstream contents;
        contents << file.rdbuf();
        const platform::Data bytes = platform::Data::fromString(contents.str());
        if (bytes.empty()) return;
        try {
            const platform::PropertyListValue info = platform::parsePropertyList(bytes);
            if (const auto* dictionary = info.dictionary()) {
                main_.infoDictionary = *dictionary;
                if (const auto* identifier = dictionary->find("CFBundleIdentifier");
                    identifier && identifier->string()) {
                    main_.bundleIdentifier = *identifier->string();
                }
            }
        } catch (const platform::Error&) {
            // A damaged Info.plist leaves the bundle without information.
        }
    }

    std::optional<platform::Bundle> bundle(const std::filesystem::path& url) const override {
        if (url == main_.url) return main_;
        return std::nullopt;
    }
    platform::Bundle mainBundle() const override { return main_; }
    std::optional<std::filesystem::path> applicationURL(const std::string&) const override {
        return std::nullopt;
    }
    std::vector<std::filesystem::path> applicationsDirectories() const override { return {}; }
    std::optional<platform::Image> iconForFile(const std::filesystem::path&) const override {
        return std::nullopt;
    }

private:
    platform::Bundle main_;
};

class InterimOpener final : public platform::Opener {
public:
    bool openURL(const std::string&) override { return false; }
    void revealInFileViewer(const std::vector<std::filesystem::path>&) override {}
    std::string fileViewerBundleIdentifier() const override { return {}; }
};

class InterimEventMonitors final : public platform::EventMonitors {
public:
    std::optional<platform::EventMonitorToken> addGlobalMonitor(platform::EventMask,
                                                                GlobalHandler) override {
        return platform::EventMonitorToken{++last_};
    }
    std::optional<platform::EventMonitorToken> addLocalMonitor(platform::EventMask,
                                                               LocalHandler) override {
        return platform::EventMonitorToken{++last_};
    }
    void removeMonitor(platform::EventMonitorToken) override {}

private:
    std::uint64_t last_ = 0;
};

class QtPointer final : public platform::Pointer {
public:
    platform::CGPoint location() const override {
        const QPoint at = QCursor::pos();
        return {static_cast<double>(at.x()), static_cast<double>(at.y())};
    }
};

class InterimLoginItem final : public platform::LoginItem {
public:
    Status status() const override { return Status::notRegistered; }
    void registerItem() override { throw NotAvailable("Launch at login"); }
    void unregisterItem(std::function<void(std::exception_ptr)> completion) override {
        completion(nullptr);
    }
};

class InterimUpdater final : public platform::Updater {
public:
    bool automaticallyChecksForUpdates() const override { return automatic_; }
    void setAutomaticallyChecksForUpdates(bool enabled) override { automatic_ = enabled; }
    void checkForUpdates() override {}
    void setDelegate(std::weak_ptr<platform::UpdaterDelegate>) override {}

private:
    bool automatic_ = false;
};

class InterimUserDirectories final : public platform::UserDirectories {
public:
    std::filesystem::path url(Kind, bool) const override {
        throw NotAvailable("The user's directories");
    }
};

}  // namespace

std::shared_ptr<platform::Workspace> makeInterimWorkspace(const platform::Bundle& mainBundle) {
    return std::make_shared<InterimWorkspace>(mainBundle);
}
std::shared_ptr<platform::Bundles> makeInterimBundles() {
    return std::make_shared<InterimBundles>();
}
std::shared_ptr<platform::Opener> makeInterimOpener() { return std::make_shared<InterimOpener>(); }
std::shared_ptr<platform::EventMonitors> makeInterimEventMonitors() {
    return std::make_shared<InterimEventMonitors>();
}
std::shared_ptr<platform::Pointer> makeInterimPointer() { return std::make_shared<QtPointer>(); }
std::shared_ptr<platform::LoginItem> makeInterimLoginItem() {
    return std::make_shared<InterimLoginItem>();
}
std::shared_ptr<platform::Updater> makeInterimUpdater() {
    return std::make_shared<InterimUpdater>();
}
std::shared_ptr<platform::UserDirectories> makeInterimUserDirectories() {
    return std::make_shared<InterimUserDirectories>();
}

}  // namespace quillary::program
