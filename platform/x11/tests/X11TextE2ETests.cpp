// Titles in every encoding a client may write them in, read on a real server: our own
// properties in each encoding, and the titles of a real xterm, which writes them as
// COMPOUND_TEXT whenever they are not Latin-1.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "e2e/ChildProcess.h"
#include "e2e/Dispatch.h"
#include "e2e/PrivateDisplay.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Error.h"
#include "platform/x11/X11Windows.h"

namespace {

using platform::X11Connection;
using platform::X11Windows;
using quillary::e2e::ChildProcess;
using quillary::e2e::PrivateDisplay;
using namespace std::chrono_literals;

class X11TextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display_ = std::make_unique<PrivateDisplay>(); }
    static void TearDownTestSuite() { display_.reset(); }

    void SetUp() override {
        connection = X11Connection::open(display_->name());
        windows = std::make_unique<X11Windows>(*connection);
    }

    // An unmapped window of the test's with the property set as given.
    xcb_window_t windowWith(xcb_atom_t property, xcb_atom_t type, const std::string& bytes) {
        const xcb_window_t window = xcb_generate_id(connection->xcb());
        xcb_create_window(connection->xcb(), XCB_COPY_FROM_PARENT, window, connection->root(), 0,
                          0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0,
                          nullptr);
        xcb_change_property(connection->xcb(), XCB_PROP_MODE_REPLACE, window, property, type, 8,
                            static_cast<std::uint32_t>(bytes.size()), bytes.data());
        connection->roundTrip();
        return window;
    }

    static std::unique_ptr<PrivateDisplay> display_;
    std::shared_ptr<X11Connection> connection;
    std::unique_ptr<X11Windows> windows;
};

std::unique_ptr<PrivateDisplay> X11TextTest::display_;

TEST_F(X11TextTest, TitlesInEveryEncodingReadAsUtf8) {
    const xcb_atom_t compoundText = connection->atom("COMPOUND_TEXT");
    struct Case {
        const char* what;
        xcb_atom_t type;
        std::string bytes;
        std::string title;
    };
    const Case cases[] = {
        {"Latin-1", XCB_ATOM_STRING, "Caf\xe9", "Caf\u00e9"},
        {"Cyrillic, from ISO 8859-5", compoundText, "\x1b-L\xbf\xe0\xd8\xd2\xd5\xe2",
         "\u041f\u0440\u0438\u0432\u0435\u0442"},
        {"Latin-1 again after Cyrillic", compoundText, "\x1b-L\xdc\xd8\xe0 \x1b-A\xfcnd",
         "\u043c\u0438\u0440 \u00fcnd"},
        {"Japanese, from JIS X 0208", compoundText, "\x1b$(BF|K\\8l\x1b(B",
         "\u65e5\u672c\u8a9e"},
        {"Arabic, in an extended segment of UTF-8", compoundText,
         "\x1b%G\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a\x1b%@ abc", "\u0639\u0631\u0628\u064a abc"},
        {"plain ASCII", compoundText, "xterm", "xterm"},
        // What Xlib converts to nothing reads as Latin-1; what it converts in part, as that.
        {"bytes that are no UTF-8 in a UTF-8 segment", compoundText, "\x1b%G\xff\xfe Report",
         "\x1b%G\u00ff\u00fe Report"},
        {"bytes outside the character set announced", compoundText, "\x1b$(Bxx", "\x1b$(Bxx"},
        {"a character set no converter knows, after text", compoundText, "Title \x1b(Z more",
         "Title  more"},
    };
    for (const Case& c : cases) {
        const xcb_window_t window = windowWith(XCB_ATOM_WM_NAME, c.type, c.bytes);
        EXPECT_EQ(windows->title(window), c.title) << c.what;
    }
    // A list: WM_CLASS with its two names.
    const xcb_window_t window =
        windowWith(XCB_ATOM_WM_CLASS, compoundText, std::string("\x1b-L\xbf\0Tool\0", 10));
    const auto names = windows->property(window, XCB_ATOM_WM_CLASS);
    ASSERT_TRUE(names);
    EXPECT_EQ(names->texts(connection->textDecoder()),
              (std::vector<std::string>{"\u041f", "Tool"}));
    // A list of which Xlib converts one item to nothing keeps that item, read as Latin-1.
    const xcb_window_t partly = windowWith(
        XCB_ATOM_WM_CLASS, compoundText, std::string("\x1b%G\xff\0Tool\0", 10));
    const auto partlyNames = windows->property(partly, XCB_ATOM_WM_CLASS);
    ASSERT_TRUE(partlyNames);
    EXPECT_EQ(partlyNames->texts(connection->textDecoder()),
              (std::vector<std::string>{"\x1b%G\u00ff", "Tool"}));
}

TEST_F(X11TextTest, AnXtermsNonLatinTitleReadsAsItWasGiven) {
    const std::string title = "\u041f\u0440\u0438\u0432\u0435\u0442, \u4e16\u754c \u00e9t\u00e9";
    ChildProcess::Options options;
    options.environment = display_->environment();
    options.environment.push_back("LC_ALL=C.UTF-8");
    ChildProcess xterm({"/usr/bin/xterm", "-T", title}, options);

    xcb_window_t found = XCB_NONE;
    ASSERT_TRUE(quillary::e2e::dispatchUntil(
        *connection,
        [&] {
            for (xcb_window_t window : windows->clientList()) {
                try {
                    if (windows->pid(window) == xterm.pid()) found = window;
                } catch (const platform::X11Error&) {
                }
            }
            return found != XCB_NONE;
        },
        15s))
        << "xterm showed no window";
    // What makes the case: xterm names its window in COMPOUND_TEXT only.
    const auto written = windows->property(found, XCB_ATOM_WM_NAME);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->type, connection->atom("COMPOUND_TEXT"));
    EXPECT_FALSE(windows->property(found, connection->ewmh()->_NET_WM_NAME));

    EXPECT_EQ(windows->title(found), title);
}

}  // namespace
