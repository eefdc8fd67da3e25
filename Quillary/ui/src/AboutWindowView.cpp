#include "QuillaryUI/AboutWindowView.h"

#include <QHBoxLayout>
#include <QPalette>
#include <QVBoxLayout>

#include "QuillaryUI/Spacing.h"
#include "QuillaryUI/Typography.h"

namespace quillary::ui {
namespace {

using typography::Style;

constexpr int columnSpacing = 24;
constexpr int titleSpacing = 8;

// Makes the label show its text as written, so markup in a name or version is not interpreted.
QLabel* plain(QLabel* label) {
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

AboutWindowView::AboutWindowView(const AboutInfo& info, const QPixmap& appIcon,
                                 std::function<void(const std::string&)> openLink,
                                 QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(defaultPadding, defaultPadding, defaultPadding, defaultPadding);
    row->setAlignment(Qt::AlignVCenter);
    if (!appIcon.isNull()) {
        auto* icon = new QLabel(this);
        icon->setPixmap(appIcon);
        row->addWidget(icon, 0, Qt::AlignVCenter);
    }

    auto* column = new QVBoxLayout;
    column->setSpacing(columnSpacing);
    // The column takes the size of its content and keeps it, whatever room the row gives it.
    column->setSizeConstraint(QLayout::SetFixedSize);
    auto* title = new QVBoxLayout;
    title->setSpacing(titleSpacing);
    name_ = plain(
        typography::label(QString::fromStdString(info.appName), Style::title, this));
    title->addWidget(name_, 0, Qt::AlignHCenter);
    // For example, version "2.1" with build "340" reads "v2.1 (340)".
    version_ = plain(typography::label(tr("v%1 (%2)").arg(QString::fromStdString(info.version),
                                                          QString::fromStdString(info.build)),
                                       Style::headline, this));
    // The placeholder-text role draws the version in the palette's dimmer colour, below the name.
    version_->setForegroundRole(QPalette::PlaceholderText);
    title->addWidget(version_, 0, Qt::AlignHCenter);
    column->addLayout(title);

    credit_ = new QLabel(this);
    if (info.developerNameLink) {
        credit_->setTextFormat(Qt::MarkdownText);
        credit_->setText(QString::fromStdString(info.credit()));
        credit_->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                         Qt::LinksAccessibleByKeyboard);
        // The callback is moved into the lambda, so an empty one leaves clicks doing nothing.
        connect(credit_, &QLabel::linkActivated, this,
                [openLink = std::move(openLink)](const QString& link) {
                    if (openLink) openLink(link.toStdString());
                });
    } else {
        plain(credit_)->setText(
            tr("Developed by %1").arg(QString::fromStdString(info.developerName)));
    }
    column->addWidget(credit_, 0, Qt::AlignHCenter);

    copyright_ = plain(typography::label(QString::fromStdString(info.copyright), Style::caption,
                                         this, /*italic=*/true));
    column->addWidget(copyright_, 0, Qt::AlignHCenter);
    row->addLayout(column);
}

}  // namespace quillary::ui
