#include "QuillaryUI/UpdateAlerts.h"

#include <QPushButton>

namespace quillary::ui {

UpdateAlerts::UpdateAlerts(std::string appName, std::shared_ptr<platform::Opener> opener)
    : appName_(std::move(appName)), opener_(std::move(opener)) {}

UpdateAlerts::~UpdateAlerts() {
    if (box_) delete box_.data();
}

void UpdateAlerts::report(const platform::UpdateCheckResult& result) {
    using Kind = platform::UpdateCheckResult::Kind;
    if (box_) delete box_.data();
    const QString name = QString::fromStdString(appName_);
    const QString current = QString::fromStdString(result.currentVersion);

    auto* box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->setWindowModality(Qt::NonModal);
    box->setWindowTitle(QObject::tr("Software Update"));
    box->setTextFormat(Qt::PlainText);
    switch (result.kind) {
        case Kind::upToDate:
            box->setIcon(QMessageBox::Information);
            box->setText(QObject::tr("You're up to date!"));
            box->setInformativeText(
                QObject::tr("%1 %2 is currently the newest version available.").arg(name, current));
            box->addButton(QMessageBox::Ok);
            break;
        case Kind::updateAvailable: {
            box->setIcon(QMessageBox::Information);
            box->setText(QObject::tr("A new version of %1 is available!").arg(name));
            box->setInformativeText(
                QObject::tr("%1 %2 is now available; you have %3.")
                    .arg(name, QString::fromStdString(result.release->version), current));
            QPushButton* open =
                box->addButton(QObject::tr("Open Release Page"), QMessageBox::AcceptRole);
            box->addButton(QObject::tr("Later"), QMessageBox::RejectRole);
            QObject::connect(open, &QPushButton::clicked, box,
                             [opener = opener_, url = result.release->url] {
                                 opener->openURL(url);
                             });
            break;
        }
        case Kind::noFeed:
            box->setIcon(QMessageBox::Information);
            box->setText(QObject::tr("Update checks are not set up"));
            box->setInformativeText(
                QObject::tr("No update feed is configured for this copy of %1.").arg(name));
            box->addButton(QMessageBox::Ok);
            break;
        case Kind::failed:
            box->setIcon(QMessageBox::Warning);
            box->setText(QObject::tr("Update Error!"));
            box->setInformativeText(QObject::tr("%1 could not check for updates: %2")
                                        .arg(name, QString::fromStdString(result.problem)));
            box->addButton(QMessageBox::Ok);
            break;
    }
    box_ = box;
    box->show();
    box->raise();
    box->activateWindow();
}

}  // namespace quillary::ui
