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
#include "platform/desktop/x11/DesktopEntryCatalog.h"
#include "platform/desktop/x11/XdgBundles.h"
#include "platform/desktop/x11/XdgEnvironment.h"
#include "platform/desktop/x11/XdgIconTheme.h"
#include "platform/testing/TestSupport.h"

namespace quillary::ui {
namespace {

TEST(ImagesTest, AssetsComeFromTheResourcesOrAreDrawn) {
    platform::testing::TemporaryDirectory resources;
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString((resources.path() / "Badge").string()), "PNG"));
    const Images images(resources.path(), nullptr);
    const QSize size(16, 16);

    // A stored asset, read by content although its name has no extension.
    const QPixmap badge = images.pixmap(platform::Image::asset("Badge"), size);
    ASSERT_FALSE(badge.isNull());
    EXPECT_EQ(badge.toImage().pixelColor(8, 8), QColor(Qt::red));
    EXPECT_FALSE(images.pixmap(platform::Image::asset("StatusBarIcon"), size).isNull());
    EXPECT_TRUE(images.pixmap(platform::Image::asset("Missing"), size).isNull());
    // Nothing outside the resources directory is read through an asset name.
    std::filesystem::create_directories(resources.path() / "inner");
    const Images inner(resources.path() / "inner", nullptr);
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
    const Images images(directory.path(), nullptr);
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
}

// A window's icon comes as pixels in memory: drawn as its alpha says, without an encoding on
// the way, and held by the toolkit's images no longer than they live.
TEST(ImagesTest, PixelsInMemoryAreDrawnAsTheirAlphaSays) {
    platform::testing::TemporaryDirectory directory;
    const Images images(directory.path(), nullptr);
    using Alpha = platform::ArgbImage::Alpha;
    // Half-transparent red, then opaque blue, in either form.
    for (const auto& [alpha, halfRed] : {std::pair{Alpha::straight, 0x80FF0000u},
                                         std::pair{Alpha::premultiplied, 0x80800000u}}) {
        const platform::Image icon = platform::Image::ofPixels(
            {.width = 2, .height = 1, .alpha = alpha, .pixels = {halfRed, 0xFF0000FF}});
        {
            const QImage drawn = images.pixmap(icon, QSize(2, 1)).toImage();
            ASSERT_EQ(drawn.size(), QSize(2, 1));
            const QColor red = drawn.pixelColor(0, 0);
            EXPECT_NEAR(red.red(), 255, 2);
            EXPECT_EQ(red.green(), 0);
            EXPECT_EQ(red.blue(), 0);
            EXPECT_EQ(red.alpha(), 0x80);
            EXPECT_EQ(drawn.pixelColor(1, 0), QColor(Qt::blue));
            EXPECT_EQ(images.pixmap(icon, QSize(16, 8)).size(), QSize(16, 8));
        }
        EXPECT_EQ(icon.pixels.use_count(), 1);
    }
    // Pixels that do not make the image, and none at all, give nothing.
    EXPECT_TRUE(images.pixmap(platform::Image::ofPixels({.width = 2, .height = 2, .pixels = {1}}),
                              QSize(16, 16))
                    .isNull());
    EXPECT_TRUE(images.pixmap(platform::Image::ofPixels({}), QSize(16, 16)).isNull());
    platform::Image none = platform::Image::ofPixels({});
    none.pixels.reset();
    EXPECT_TRUE(images.pixmap(none, QSize(16, 16)).isNull());
}

// A file with its folders made first.
void writeText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    platform::testing::writeFile(file, text);
}

// A square icon of one colour, written where an icon theme keeps it.
void writeIcon(const std::filesystem::path& file, int side, const QColor& colour) {
    std::filesystem::create_directories(file.parent_path());
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG")) << file;
}

QColor middleColour(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// One name is one icon: the views draw a theme icon from the file the desktop's own lookup
// finds for the name, the one the desktop names for an application with that icon. A lookup
// of the toolkit's own would follow another theme (the toolkit's, not the desktop's setting)
// and other folders.
TEST(ImagesTest, AThemeIconIsTheFileTheDesktopFindsForItsName) {
    platform::testing::TemporaryDirectory root;
    const std::filesystem::path share = root.path() / "share";
    const std::filesystem::path icons = share / "icons";
    writeText(root.path() / "config/gtk-3.0/settings.ini",
                                 "[Settings]\ngtk-icon-theme-name=Current\n");
    writeText(
        icons / "Current/index.theme",
        "[Icon Theme]\nName=Current\nInherits=hicolor\nDirectories=16x16/apps,48x48/apps\n"
        "[16x16/apps]\nSize=16\nType=Fixed\n[48x48/apps]\nSize=48\nType=Fixed\n");
    writeText(
        icons / "hicolor/index.theme",
        "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps,48x48/places\n"
        "[48x48/apps]\nSize=48\nType=Fixed\n[48x48/places]\nSize=48\nType=Fixed\n");
    writeIcon(icons / "Current/48x48/apps/quillary-test-editor.png", 48, Qt::red);
    writeIcon(icons / "Current/16x16/apps/quillary-test-editor.png", 16, Qt::green);
    writeIcon(icons / "hicolor/48x48/apps/quillary-test-editor.png", 48, Qt::blue);
    writeIcon(icons / "hicolor/48x48/apps/quillary-test-viewer.png", 48, Qt::yellow);
    writeIcon(icons / "hicolor/48x48/places/folder.png", 48, Qt::cyan);
    const std::filesystem::path applications = share / "applications";
    for (const char* name : {"quillary-test-editor", "quillary-test-viewer"}) {
        writeText(applications / (std::string(name) + ".desktop"),
                                     "[Desktop Entry]\nType=Application\nName=Test\nExec=true\n"
                                     "Icon=" + std::string(name) + "\n");
    }
    std::filesystem::create_directories(root.path() / "plain folder");

    const auto environment = platform::XdgEnvironment::fromVariables(
        {{"HOME", (root.path() / "home").string()},
         {"XDG_DATA_HOME", (root.path() / "home/data").string()},
         {"XDG_DATA_DIRS", share.string()},
         {"XDG_CONFIG_HOME", (root.path() / "config").string()},
         {"XDG_CONFIG_DIRS", (root.path() / "etc").string()}});
    const platform::XdgBundles bundles(
        environment,
        std::make_shared<platform::DesktopEntryCatalog>(environment.applicationsDirectories()),
        "/nonexistent/quillary");
    const Images images(root.path() / "Resources", bundles.iconTheme());

    // What the desktop names for each entry's icon and for a plain folder, the file its
    // lookup finds at the size the views draw, and the colour written there.
    struct Case {
        std::filesystem::path of;
        std::string name;
        QColor colour;
    };
    const std::vector<Case> cases = {
        {applications / "quillary-test-editor.desktop", "quillary-test-editor", Qt::red},
        {applications / "quillary-test-viewer.desktop", "quillary-test-viewer", Qt::yellow},
        {root.path() / "plain folder", "folder", Qt::cyan},
    };
    const QSize drawn(48, 48);
    for (const Case& c : cases) {
        const std::optional<platform::Image> named = bundles.iconForFile(c.of);
        ASSERT_TRUE(named) << c.name;
        const std::optional<std::filesystem::path> file = bundles.iconTheme()->find(c.name, 48);
        ASSERT_TRUE(file) << c.name;
        if (named->source == platform::Image::Source::file) {
            EXPECT_EQ(named->name, file->string()) << c.name;
        } else {
            EXPECT_EQ(*named, platform::Image::themeIcon(c.name));
        }
        const QPixmap fromName = images.pixmap(platform::Image::themeIcon(c.name), drawn);
        ASSERT_FALSE(fromName.isNull()) << c.name;
        EXPECT_EQ(middleColour(fromName), c.colour) << c.name;
        EXPECT_EQ(middleColour(images.pixmap(*named, drawn)), c.colour) << c.name;
    }
    // At another size, the file the lookup finds for that size.
    const QPixmap small = images.pixmap(platform::Image::themeIcon("quillary-test-editor"),
                                        QSize(16, 16));
    ASSERT_FALSE(small.isNull());
    EXPECT_EQ(middleColour(small), QColor(Qt::green));
    // A name the theme does not have, and any name without a theme, give nothing.
    EXPECT_TRUE(images.pixmap(platform::Image::themeIcon("quillary-test-missing"), drawn).isNull());
    EXPECT_TRUE(Images(root.path(), nullptr)
                    .pixmap(platform::Image::themeIcon("quillary-test-editor"), drawn)
                    .isNull());
}

// Whether the toolkit has loaded one of its image-format plugins into this process: any, or
// the one whose file name holds `name`.
bool imagePluginLoaded(const std::string& name = "") {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const std::size_t at = line.find("/imageformats/");
        if (at != std::string::npos && line.find(name, at) != std::string::npos) return true;
    }
    return false;
}

// Most programs install only a scalable icon. It is found through the theme and drawn at the
// size shown (not drawn at the size the file names and scaled: the edge between its halves
// stays sharp), by the toolkit's SVG plugin alone, loaded for it; XPM needs no plugin.
TEST(ImagesTest, ScalableIconsAreDrawnAtTheSizeShownThroughTheSVGPluginAlone) {
    platform::testing::TemporaryDirectory root;
    const std::filesystem::path icons = root.path() / "icons";
    writeText(icons / "hicolor/index.theme",
              "[Icon Theme]\nName=Hicolor\nDirectories=scalable/apps\n"
              "[scalable/apps]\nSize=128\nType=Scalable\nMinSize=8\nMaxSize=512\n");
    // 16 units square: magenta on the left, green on the right.
    const std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- drawn by hand -->\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" "
        "viewBox=\"0 0 16 16\"><rect width=\"8\" height=\"16\" fill=\"#ff00ff\"/>"
        "<rect x=\"8\" width=\"8\" height=\"16\" fill=\"#00ff00\"/></svg>\n";
    writeText(icons / "hicolor/scalable/apps/org.example.Vector.svg", svg);
    // The same without a declaration or an extension, and a picture of X's own format.
    writeText(root.path() / "Plain", svg.substr(svg.find("<svg")));
    writeText(root.path() / "Old",
              "/* XPM */\nstatic char *old[] = {\n\"2 2 1 1\",\n\"a c #0000FF\",\n\"aa\",\n"
              "\"aa\"};\n");
    const auto theme = std::make_shared<const platform::XdgIconTheme>(
        std::vector<std::filesystem::path>{icons}, "hicolor");
    const Images images(root.path(), theme);

    const bool loadedBefore = imagePluginLoaded();
    const QPixmap fromXPM = images.pixmap(platform::Image::file(root.path() / "Old"), {8, 8});
    ASSERT_FALSE(fromXPM.isNull());
    EXPECT_EQ(middleColour(fromXPM), QColor(Qt::blue));
    // Another test in this process may have loaded them first.
    if (!loadedBefore) {
        EXPECT_FALSE(imagePluginLoaded());
    }

    for (const platform::Image& icon : {platform::Image::themeIcon("org.example.Vector"),
                                        platform::Image::file(root.path() / "Plain")}) {
        SCOPED_TRACE(icon.name);
        const QImage drawn = images.pixmap(icon, QSize(48, 48)).toImage();
        ASSERT_EQ(drawn.size(), QSize(48, 48));
        EXPECT_EQ(drawn.pixelColor(23, 24), QColor(0xFF, 0x00, 0xFF));
        EXPECT_EQ(drawn.pixelColor(24, 24), QColor(0x00, 0xFF, 0x00));
        EXPECT_EQ(drawn.pixelColor(0, 0), QColor(0xFF, 0x00, 0xFF));
        EXPECT_EQ(drawn.pixelColor(47, 47), QColor(0x00, 0xFF, 0x00));
    }
    EXPECT_TRUE(imagePluginLoaded("qsvg"));
    if (!loadedBefore) {
        EXPECT_FALSE(imagePluginLoaded("qjpeg"));
    }
    // Text that only looks like one draws nothing.
    writeText(root.path() / "Broken", "<?xml version=\"1.0\"?><svg><rect");
    EXPECT_TRUE(images.pixmap(platform::Image::file(root.path() / "Broken"), {8, 8}).isNull());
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
    const Images images(directory.path(), nullptr);
    const QSize size(16, 16);

    const auto pngFile = directory.path() / "red.png";
    platform::testing::writeFile(pngFile, std::string(png.begin(), png.end()));
    const bool loadedBefore = imagePluginLoaded();
    const QPixmap fromPNG = images.pixmap(platform::Image::file(pngFile), size);
    ASSERT_FALSE(fromPNG.isNull());
    EXPECT_EQ(fromPNG.toImage().pixelColor(8, 8), QColor(Qt::red));
    // Another test in this process may have loaded them first.
    if (!loadedBefore) {
        EXPECT_FALSE(imagePluginLoaded());
    }

    // Bytes that begin like a PNG and are not one give nothing.
    const auto truncated = directory.path() / "truncated.png";
    platform::testing::writeFile(truncated, std::string(png.begin(), png.begin() + 40));
    EXPECT_TRUE(images.pixmap(platform::Image::file(truncated), size).isNull());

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
