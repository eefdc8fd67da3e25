#pragma once

#include <QMessageBox>
#include <QPointer>
#include <memory>
#include <string>

#include "CorvaloUI/WindowPlacement.h"
#include "Quillary/FeedUpdater.h"
#include "platform/desktop/EventMonitors.h"
#include "platform/desktop/Opener.h"

namespace quillary::ui {

// Shows what an update check found (the core's updateMessage) in a message box of its own,
// above other windows and without blocking the application; a new report replaces the box
// still open. For a newer release, "Open Release Page" opens its page through the desktop's
// opener; nothing opens unless the user asks. The box opens centred on the monitor under the
// pointer (on the toolkit's screen under it without a pointer). Main thread only.
class UpdateAlerts final : public UpdateReporter {
public:
    UpdateAlerts(std::string appName, std::shared_ptr<platform::Opener> opener,
                 std::shared_ptr<const platform::Pointer> pointer = nullptr);
    ~UpdateAlerts() override;

    void report(const UpdateCheckResult& result) override;

    // The box shown now, if any.
    QMessageBox* current() const { return box_; }

private:
    std::string appName_;
    std::shared_ptr<platform::Opener> opener_;
    corvalo::OpeningArea openingArea_;
    QPointer<QMessageBox> box_;
};

}  // namespace quillary::ui
