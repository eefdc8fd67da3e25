#include "QuillaryUI/Images.h"

#include <QImageReader>
#include <QString>

#include "QuillaryUI/Symbols.h"

namespace quillary::ui {
namespace {

// Reads by content, so that files without an extension load too.
QPixmap readFile(const std::filesystem::path& path, QSize size) {
    QImageReader reader(QString::fromStdString(path.string()));
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull()) return {};
    return QPixmap::fromImage(
        image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace

QPixmap Images::pixmap(const platform::Image& image, QSize size, const QColor& tint) const {
    switch (image.source) {
        case platform::Image::Source::file:
            return readFile(image.name, size);
        case platform::Image::Source::themeIcon: {
            const QIcon icon = QIcon::fromTheme(QString::fromStdString(image.name));
            return icon.isNull() ? QPixmap() : icon.pixmap(size);
        }
        case platform::Image::Source::symbol:
            return symbolPixmap(image.name, size, tint);
        case platform::Image::Source::asset: {
            // An asset is a plain name: nothing may lead out of the resources directory.
            if (image.name.empty() || image.name.find('/') != std::string::npos ||
                image.name == "." || image.name == "..") {
                return {};
            }
            QPixmap stored = readFile(resourcesDirectory_ / image.name, size);
            if (!stored.isNull()) return stored;
            return symbolPixmap(image.name, size, tint);
        }
    }
    return {};
}

QPixmap Images::pixmap(const std::vector<platform::Image>& candidates, QSize size,
                       const QColor& tint) const {
    for (const platform::Image& candidate : candidates) {
        QPixmap found = pixmap(candidate, size, tint);
        if (!found.isNull()) return found;
    }
    return {};
}

}  // namespace quillary::ui
