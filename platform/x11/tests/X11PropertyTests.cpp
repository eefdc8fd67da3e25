#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Error.h"
#include "platform/x11/X11Text.h"
#include "platform/x11/X11Windows.h"

namespace {

using platform::X11Error;
using platform::X11Property;

constexpr xcb_atom_t utf8String = 300;  // any atom number stands in for UTF8_STRING here

X11Property textProperty(xcb_atom_t type, const std::string& bytes, std::uint8_t format = 8) {
    return X11Property{type, format, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

// No server is needed for the encodings read without Xlib; the other encodings are read on
// a real server (X11TextE2ETests).
TEST(X11Property, TextsAreReadAsUtf8OrLatin1) {
    platform::X11TextDecoder decoder(":65000", utf8String);
    struct Case {
        xcb_atom_t type;
        std::string bytes;
        std::uint8_t format;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {utf8String, "Caf\xc3\xa9", 8, {"Caf\xc3\xa9"}},
        {XCB_ATOM_STRING, "Caf\xe9", 8, {"Caf\xc3\xa9"}},  // Latin-1 é
        {XCB_ATOM_STRING, std::string("one\0two\0", 8), 8, {"one", "two"}},  // a list
        {XCB_ATOM_STRING, std::string("one\0\0two", 8), 8, {"one", "", "two"}},
        {utf8String, std::string("", 0), 8, {}},
        {utf8String, "abcd", 32, {}},  // not text at all
    };
    for (const Case& c : cases) {
        const X11Property property = textProperty(c.type, c.bytes, c.format);
        EXPECT_EQ(property.texts(decoder), c.texts) << c.bytes;
        EXPECT_EQ(property.text(decoder), c.texts.empty() ? "" : c.texts.front()) << c.bytes;
    }
    // An encoding only Xlib knows, with no server to convert it on: still there, as Latin-1.
    EXPECT_EQ(textProperty(XCB_ATOM_WM_NAME, "\x1b-L\xbf").text(decoder), "\x1b-L\xc2\xbf");
}

TEST(X11Property, ThirtyTwoBitItemsAreWholeWordsOnly) {
    X11Property property{XCB_ATOM_CARDINAL, 32, {1, 0, 0, 0, 2, 0, 0, 0, 3}};
    EXPECT_EQ(property.values32(), (std::vector<std::uint32_t>{1, 2}));
    property.format = 8;
    EXPECT_TRUE(property.values32().empty());
    // An empty list, as a window manager publishes when it manages no window.
    EXPECT_TRUE((X11Property{XCB_ATOM_WINDOW, 32, {}}.values32().empty()));
}

TEST(X11Windows, FrameExtentsOfAnySizeGiveAFrameWithoutOverflow) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> extents;
        platform::X11Rect frame;
    };
    const Case cases[] = {
        {"ordinary", {1, 2, 20, 3}, {99, 180, 303, 223}},
        {"none", {}, {100, 200, 300, 200}},
        {"too few items", {5, 5, 5}, {100, 200, 300, 200}},
        {"2^31 everywhere",
         {0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u},
         {100 - 0x7FFF, 200 - 0x7FFF, 300 + 2 * 0x7FFF, 200 + 2 * 0x7FFF}},
        {"the largest values", {~0u, ~0u, ~0u, ~0u}, {100 - 0x7FFF, 200 - 0x7FFF, 300 + 2 * 0x7FFF, 200 + 2 * 0x7FFF}},
    };
    for (const auto& c : cases) {
        const platform::X11Rect frame = platform::outerFrame(100, 200, 300, 200, c.extents);
        EXPECT_EQ(frame.x, c.frame.x) << c.what;
        EXPECT_EQ(frame.y, c.frame.y) << c.what;
        EXPECT_EQ(frame.width, c.frame.width) << c.what;
        EXPECT_EQ(frame.height, c.frame.height) << c.what;
    }
    // At the far corner of the coordinate space too.
    const platform::X11Rect corner =
        platform::outerFrame(-32768, 32767, 65535, 65535, {~0u, ~0u, ~0u, ~0u});
    EXPECT_EQ(corner.x, -32768 - 0x7FFF);
    EXPECT_EQ(corner.width, 65535u + 2 * 0x7FFF);
}

TEST(X11Connection, NoServerIsAConnectionFailure) {
    try {
        platform::X11Connection::open(":65000");
        FAIL() << "connected to a display that does not exist";
    } catch (const X11Error& error) {
        EXPECT_EQ(error.kind(), X11Error::Kind::connectionFailed);
    }
}

}  // namespace
