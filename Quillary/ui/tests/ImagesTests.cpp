#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <filesystem>
#include <sys/stat.h>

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

}  // namespace
}  // namespace quillary::ui
