#pragma once

#include <QMessageBox>
#include <QPointer>
#include <memory>
#include <string>

#include "Quillary/FeedUpdater.h"
#include "platform/desktop/Opener.h"

namespace quillary::ui {

// Shows what an update check found (the core's updateMessage) in a message box of its own,
// above other windows and without blocking the application; a new report replaces the box
// still open. For a newer release, "Open Release Page" opens its page through the desktop's
// opener; nothing opens unless the user asks. Main thread only.
class UpdateAlerts final : public UpdateReporter {
public:
    UpdateAlerts(std::string appName, std::shared_ptr<platform::Opener> opener);
    ~UpdateAlerts() override;

    void report(const UpdateCheckResult& result) override;

    // The box shown now, if any.
    QMessageBox* current() const { return box_; }

private:
    std::string appName_;
    std::shared_ptr<platform::Opener> opener_;
    QPointer<QMessageBox> box_;
};

}  // namespace quillary::ui
