#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <string>

#include "e2e/PrivateDisplay.h"

namespace quillary::e2e {

// The main() of a test program whose Qt shows its windows on a real X server: a private display
// for the whole run (Qt connects to one display only), made before the application object and
// handed to `display` for the tests to reach, then every test. Listing the tests (as CTest does
// to find them) needs no display. Header-only, so that the support library links no toolkit.
inline int runQtTestsOnPrivateDisplay(int argc, char** argv, PrivateDisplay*& display,
                                      const PrivateDisplay::Options& options = {}) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

    PrivateDisplay privateDisplay(options);
    display = &privateDisplay;
    for (const std::string& entry : privateDisplay.environment()) {
        const std::size_t equals = entry.find('=');
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int result = 0;
    {
        QApplication application(argc, argv);
        result = RUN_ALL_TESTS();
    }
    display = nullptr;
    return result;
}

}  // namespace quillary::e2e
