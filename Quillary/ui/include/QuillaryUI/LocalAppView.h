#pragma once

#include <QLabel>
#include <QWidget>
#include <string>

#include "QuillaryUI/Images.h"
#include "platform/desktop/Bundle.h"

namespace quillary::ui {

// An installed application as a row: its icon, when the desktop has one, and its name.
class LocalAppView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int iconSide = 32;

    LocalAppView(const platform::Bundle& bundle, const platform::Bundles& bundles,
                 const Images& images, QWidget* parent = nullptr);

    // The bundle's "CFBundleName", else its identifier, else its folder's name without the
    // extension.
    static std::string appName(const platform::Bundle& bundle);

    QLabel* iconLabel() const { return icon_; }
    QLabel* nameLabel() const { return name_; }

private:
    QLabel* icon_ = nullptr;
    QLabel* name_ = nullptr;
};

}  // namespace quillary::ui
