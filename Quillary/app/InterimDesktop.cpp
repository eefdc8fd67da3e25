#include "InterimDesktop.h"

#include <QCursor>

#include "platform/base/Error.h"

namespace quillary::program {
namespace {

class NotAvailable final : public platform::Error {
public:
    explicit NotAvailable(std::string what) : what_(std::move(what)) {}
    std::string description() const override { return what_ + " is not available yet"; }

private:
    std::string what_;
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

}  // namespace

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

}  // namespace quillary::program
