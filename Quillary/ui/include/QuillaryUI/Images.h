#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/desktop/IconTheme.h"
#include "platform/desktop/Image.h"

namespace quillary::ui {

// Turns the desktop's image descriptions into pixels: image files, icons of the desktop's
// theme (the files the desktop's own icon theme finds for their names, the same the desktop
// names for applications), the application's symbols, and the assets in its bundle's
// resources directory (the "StatusBarIcon" asset is drawn when its file is missing). Main
// thread only.
class Images {
public:
    // Without an icon theme, theme icons are not had.
    Images(std::filesystem::path resourcesDirectory,
           std::shared_ptr<const platform::IconTheme> iconTheme)
        : resourcesDirectory_(std::move(resourcesDirectory)), iconTheme_(std::move(iconTheme)) {}

    const std::filesystem::path& resourcesDirectory() const { return resourcesDirectory_; }

    // The image, or a null pixmap when it cannot be had. Symbols are drawn in `tint`.
    QPixmap pixmap(const platform::Image& image, QSize size,
                   const QColor& tint = QColor(Qt::black)) const;
    // The first of the candidates that can be had, or a null pixmap.
    QPixmap pixmap(const std::vector<platform::Image>& candidates, QSize size,
                   const QColor& tint = QColor(Qt::black)) const;

private:
    std::filesystem::path resourcesDirectory_;
    std::shared_ptr<const platform::IconTheme> iconTheme_;
};

}  // namespace quillary::ui
