/*
 * Shows the outcome of an update check in a non-modal message box that stays on top. When the
 * result has a release page, the box offers a button that opens it through opener_; otherwise it
 * offers only OK. Each report deletes the box from an earlier report before showing its own.
 */
#include "QuillaryUI/UpdateAlerts.h"

#include <QPushButton>

#include "QuillaryUI/PointerArea.h"

namespace quillary::ui {

UpdateAlerts::UpdateAlerts(std::string appName, std::shared_ptr<platform::Opener> opener,
                           std::shared_ptr<const platform::Pointer> pointer)
    : appName_(std::move(appName)),
      opener_(std::move(opener)),
      openingArea_(pointerWorkArea(std::move(pointer))) {}

UpdateAlerts::~UpdateAlerts() {
    if (box_) delete box_.data();
}

void UpdateAlerts::report(const UpdateCheckResult& result) {
    // A new report replaces a box still on screen instead of stacking a second one.
    if (box_) delete box_.data();
    const UpdateMessage message = updateMessage(result, appName_);

    auto* box = new QMessageBox;
    // Closing the box deletes it, and the destructor deletes one still open.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->setWindowModality(Qt::NonModal);
    box->setWindowTitle(QString::fromUtf8(updateMessageTitle));
    // Plain text keeps message text from being read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setIcon(message.warning ? QMessageBox::Warning : QMessageBox::Information);
    box->setText(QString::fromStdString(message.text));
    box->setInformativeText(QString::fromStdString(message.informativeText));
    if (message.releasePage) {
        QPushButton* open =
            box->addButton(QString::fromUtf8(openReleasePageButton), QMessageBox::AcceptRole);
        box->addButton(QString::fromUtf8(laterButton), QMessageBox::RejectRole);
        // The lambda holds its own opener and URL, so a click works without this object; the
        // connection goes with the box.
        QObject::connect(open, &QPushButton::clicked, box,
                         [opener = opener_, url = *message.releasePage] { opener->openURL(url); });
    } else {
        box->addButton(QMessageBox::Ok);
    }
    // Placed within openingArea_, which was made from the pointer when this object was built.
    new corvalo::WindowPlacement(box, openingArea_);
    box_ = box;
    // Raised and activated so it comes in front of other windows.
    box->show();
    box->raise();
    box->activateWindow();
}

}  // namespace quillary::ui
