// The user-interface tests run with an application object on Qt's offscreen platform, in
// directories of their own: nothing they do reaches the user's home or display.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QApplication>
#include <filesystem>
#include <memory>

#include "platform/system/UserDefaults.h"
#include "platform/testing/TestSupport.h"

int main(int argc, char** argv) {
    platform::testing::TemporaryDirectory home;
    const std::filesystem::path runtime = home.path() / "runtime";
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home.path() / "cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The program's shared preferences store, for the tests of the start-up sequence.
    platform::UserDefaults::setStandard(std::make_shared<platform::UserDefaults>(
        home.path() / "config", "com.tessaly.wendor.Quillary"));

    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication application(argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
