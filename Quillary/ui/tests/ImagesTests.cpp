#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QApplication>
#include <QImage>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QuillaryUI/Images.h"
#include "platform/testing/TestSupport.h"

namespace quillary::ui {
namespace {

TEST(ImagesTest, AssetsComeFromTheResourcesOrAreDrawn) {
    platform::testing::TemporaryDirectory resources;
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString((resources.path() / "Badge").string()), "PNG"));
    const Images images(resources.path());
    const QSize size(16, 16);

    // A stored asset, read by content although its name has no extension.
    const QPixmap badge = images.pixmap(platform::Image::asset("Badge"), size);
    ASSERT_FALSE(badge.isNull());
    EXPECT_EQ(badge.toImage().pixelColor(8, 8), QColor(Qt::red));
    EXPECT_FALSE(images.pixmap(platform::Image::asset("StatusBarIcon"), size).isNull());
    EXPECT_TRUE(images.pixmap(platform::Image::asset("Missing"), size).isNull());
    // Nothing outside the resources directory is read through an asset name.
    std::filesystem::create_directories(resources.path() / "inner");
    const Images inner(resources.path() / "inner");
    EXPECT_TRUE(inner.pixmap(platform::Image::asset("../Badge"), size).isNull());

    EXPECT_FALSE(images.pixmap(platform::Image::file(resources.path() / "Badge"), size).isNull());
    EXPECT_TRUE(images.pixmap(platform::Image::symbol("no.such.symbol"), size).isNull());

    // The first candidate that can be had.
    const QPixmap chosen = images.pixmap(
        {platform::Image::file("/nonexistent.png"), platform::Image::symbol("circle.fill")}, size,
        QColor(Qt::blue));
    ASSERT_FALSE(chosen.isNull());
    EXPECT_EQ(chosen.toImage().pixelColor(8, 8), QColor(Qt::blue));
}

TEST(ImagesTest, OnlyRegularFilesOfBoundedSizeAreRead) {
    platform::testing::TemporaryDirectory directory;
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const auto png = directory.path() / "red.png";
    ASSERT_TRUE(red.save(QString::fromStdString(png.string()), "PNG"));
    const Images images(directory.path());
    const QSize size(16, 16);

    // A FIFO named as an icon: refused at once, not waited on.
    const auto fifo = directory.path() / "fifo.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(images.pixmap(platform::Image::file(fifo), size).isNull());
    EXPECT_TRUE(images.pixmap(platform::Image::file(directory.path()), size).isNull());
    const auto huge = directory.path() / "huge.png";
    std::filesystem::copy_file(png, huge);
    std::filesystem::resize_file(huge, 64 * 1024 * 1024);
    EXPECT_TRUE(images.pixmap(platform::Image::file(huge), size).isNull());

    // Bytes held in memory, such as a window's icon.
    const std::string bytes = platform::testing::readFile(png);
    const QPixmap held = images.pixmap(
        platform::Image::encoded(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), size);
    ASSERT_FALSE(held.isNull());
    EXPECT_EQ(held.toImage().pixelColor(8, 8), QColor(Qt::red));
    EXPECT_TRUE(images.pixmap(platform::Image::encoded({1, 2, 3}), size).isNull());
}

// Whether the toolkit has loaded one of its image-format plugins into this process.
bool imagePluginLoaded() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find("/imageformats/") != std::string::npos) return true;
    }
    return false;
}

TEST(ImagesTest, PNGIsReadWithoutImagePluginsAndOtherFormatsByTheirContent) {
    // A red 2x2 PNG, written out here: saving one through the toolkit loads the plugins.
    const std::vector<std::uint8_t> png = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
        0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72,
        0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00, 0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8,
        0xcf, 0xc0, 0xf0, 0x1f, 0x84, 0x19, 0x60, 0x0c, 0x00, 0x47, 0xca, 0x07, 0xf9, 0x67, 0x59,
        0x6e, 0xb7, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    platform::testing::TemporaryDirectory directory;
    const Images images(directory.path());
    const QSize size(16, 16);

    const bool loadedBefore = imagePluginLoaded();
    const QPixmap fromPNG = images.pixmap(platform::Image::encoded(png), size);
    ASSERT_FALSE(fromPNG.isNull());
    EXPECT_EQ(fromPNG.toImage().pixelColor(8, 8), QColor(Qt::red));
    // Another test in this process may have loaded them first.
    if (!loadedBefore) {
        EXPECT_FALSE(imagePluginLoaded());
    }

    // Bytes that begin like a PNG and are not one give nothing.
    const std::vector<std::uint8_t> truncated(png.begin(), png.begin() + 40);
    EXPECT_TRUE(images.pixmap(platform::Image::encoded(truncated), size).isNull());

    // Without an extension, a format other than PNG is still recognised by its content.
    QImage blue(8, 8, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    const auto bmp = directory.path() / "Blue";
    ASSERT_TRUE(blue.save(QString::fromStdString(bmp.string()), "BMP"));
    const QPixmap fromBMP = images.pixmap(platform::Image::file(bmp), size);
    ASSERT_FALSE(fromBMP.isNull());
    EXPECT_EQ(fromBMP.toImage().pixelColor(8, 8), QColor(Qt::blue));
}

}  // namespace
}  // namespace quillary::ui
