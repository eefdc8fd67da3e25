#pragma once

#include <QLabel>
#include <QWidget>
#include <functional>
#include <string>

#include "Quillary/AboutCoordinator.h"

namespace quillary::ui {

// The about window's content: the icon beside the name, "v<version> (<build>)", the credit
// (its name a link when there is an address) and the copyright.
class AboutWindowView final : public QWidget {
    Q_OBJECT

public:
    // `openLink` opens a link of the credit the user clicked.
    AboutWindowView(const AboutInfo& info, const QPixmap& appIcon,
                    std::function<void(const std::string&)> openLink, QWidget* parent = nullptr);

    QLabel* nameLabel() const { return name_; }
    QLabel* versionLabel() const { return version_; }
    QLabel* creditLabel() const { return credit_; }
    QLabel* copyrightLabel() const { return copyright_; }

private:
    QLabel* name_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* credit_ = nullptr;
    QLabel* copyright_ = nullptr;
};

}  // namespace quillary::ui
