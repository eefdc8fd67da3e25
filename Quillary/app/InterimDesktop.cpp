#include "InterimDesktop.h"

#include <QCursor>

namespace quillary::program {
namespace {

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

}  // namespace

std::shared_ptr<platform::EventMonitors> makeInterimEventMonitors() {
    return std::make_shared<InterimEventMonitors>();
}
std::shared_ptr<platform::Pointer> makeInterimPointer() { return std::make_shared<QtPointer>(); }

}  // namespace quillary::program
