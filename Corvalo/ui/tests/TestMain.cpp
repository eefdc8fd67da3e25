// The toolkit tests run with an application object on Qt's offscreen platform, with a screen of
// 800 × 600 (the platform's own, first), a smaller one of 640 × 480 and a large one of
// 2560 × 1440 beside it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QTemporaryDir>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir directory;
    const std::string configuration = directory.filePath("screens.json").toStdString();
    std::ofstream(configuration) << R"({"screens": [
        {"name": "Screen800", "x": 0, "y": 0, "width": 800, "height": 600,
         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "Screen640", "x": 800, "y": 0, "width": 640, "height": 480,
         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "Screen2560", "x": 1440, "y": 0, "width": 2560, "height": 1440,
         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + configuration).c_str(), 1);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
