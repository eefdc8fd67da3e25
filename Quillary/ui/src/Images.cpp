#include "QuillaryUI/Images.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <algorithm>
#include <memory>
#include <string_view>

#include "platform/system/RegularFile.h"

#include "QuillaryUI/Symbols.h"

namespace quillary::ui {
namespace {

// Image files come from anywhere (a desktop entry may name any path): only a regular file of
// bounded size is read, without blocking, and its format is decided by its content, so that
// files without an extension load too.
constexpr std::size_t maximumImageFileSize = 8 * 1024 * 1024;

// The format of an image, decided by its first bytes where it is one the views meet often:
// named, the toolkit decodes it at once; left to be guessed, it first loads every image-format
// plugin it has to ask each whether it knows the bytes, which delays the first icon shown and
// keeps those plugins and their libraries in memory for good. PNG (assets, most icons) and XPM
// (old programs' icons) the toolkit reads itself; SVG (the icons most programs install now)
// through its SVG plugin, loaded when the first SVG icon is drawn. Empty for anything else.
QByteArray formatOf(std::string_view bytes) {
    static constexpr std::string_view png = "\x89PNG\r\n\x1a\n";
    if (bytes.starts_with(png)) return "png";
    if (bytes.starts_with("/* XPM */")) return "xpm";
    // An SVG file is XML whose root element is "svg"; before it may come a byte-order mark,
    // an XML declaration, comments and a document type.
    std::string_view head = bytes.substr(0, 4096);
    if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
    head.remove_prefix(std::min(head.find_first_not_of(" \t\r\n"), head.size()));
    if ((head.starts_with("<?xml") || head.starts_with("<!--") || head.starts_with("<!DOCTYPE") ||
         head.starts_with("<svg")) &&
        head.find("<svg") != std::string_view::npos) {
        return "svg";
    }
    return {};
}

QPixmap decode(const std::uint8_t* bytes, std::size_t size, QSize scaledTo) {
    if (size > maximumImageFileSize) return {};
    QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = formatOf(std::string_view(data.constData(), size));
    if (!format.isEmpty()) {
        reader.setFormat(format);
        reader.setAutoDetectImageFormat(false);
    }
    if (format == "svg") {
        // Drawn at the size shown, not at the size the file names and then scaled.
        const QSize natural = reader.size();
        reader.setScaledSize(natural.isEmpty() ? scaledTo
                                               : natural.scaled(scaledTo, Qt::KeepAspectRatio));
    }
    const QImage image = reader.read();
    if (image.isNull()) return {};
    return QPixmap::fromImage(
        image.scaled(scaledTo, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Pixels in memory, such as a window's icon: the toolkit's image is made over them where they
// lie, and holds them for as long as it or what the toolkit makes of it shares them.
QPixmap fromPixels(const std::shared_ptr<const platform::ArgbImage>& pixels, QSize scaledTo) {
    constexpr std::uint32_t largestSide = 32767;
    if (!pixels || !pixels->isWhole() || pixels->width > largestSide ||
        pixels->height > largestSide) {
        return {};
    }
    const QImage::Format format = pixels->alpha == platform::ArgbImage::Alpha::premultiplied
                                      ? QImage::Format_ARGB32_Premultiplied
                                      : QImage::Format_ARGB32;
    auto* held = new std::shared_ptr<const platform::ArgbImage>(pixels);
    QImage image(
        reinterpret_cast<const uchar*>(pixels->pixels.data()), static_cast<int>(pixels->width),
        static_cast<int>(pixels->height), static_cast<qsizetype>(pixels->width) * 4, format,
        [](void* info) { delete static_cast<std::shared_ptr<const platform::ArgbImage>*>(info); },
        held);
    if (image.isNull()) {
        delete held;
        return {};
    }
    return QPixmap::fromImage(
        image.scaled(scaledTo, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QPixmap readFile(const std::filesystem::path& path, QSize size) {
    const platform::RegularFileContents contents =
        platform::readRegularFile(path, maximumImageFileSize);
    if (contents.state != platform::RegularFileContents::State::read) return {};
    return decode(contents.bytes.data(), contents.bytes.size(), size);
}

}  // namespace

QPixmap Images::pixmap(const platform::Image& image, QSize size, const QColor& tint) const {
    switch (image.source) {
        case platform::Image::Source::file:
            return readFile(image.name, size);
        case platform::Image::Source::themeIcon: {
            if (!iconTheme_) return {};
            const auto file = iconTheme_->find(image.name, std::max(size.width(), size.height()));
            return file ? readFile(*file, size) : QPixmap();
        }
        case platform::Image::Source::symbol:
            return symbolPixmap(image.name, size, tint);
        case platform::Image::Source::pixels:
            return fromPixels(image.pixels, size);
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
