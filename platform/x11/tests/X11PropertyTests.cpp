#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Error.h"
#include "platform/x11/X11Windows.h"

namespace {

using platform::X11Error;
using platform::X11Property;

constexpr xcb_atom_t utf8String = 300;  // any atom number stands in for UTF8_STRING here

X11Property textProperty(xcb_atom_t type, const std::string& bytes, std::uint8_t format = 8) {
    return X11Property{type, format, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

TEST(X11Property, TextsAreReadAsUtf8OrLatin1) {
    struct Case {
        xcb_atom_t type;
        std::string bytes;
        std::uint8_t format;
        std::string text;
    };
    const Case cases[] = {
        {utf8String, "Caf\xc3\xa9", 8, "Caf\xc3\xa9"},
        {XCB_ATOM_STRING, "Caf\xe9", 8, "Caf\xc3\xa9"},           // Latin-1 é
        {XCB_ATOM_STRING, std::string("one\0two", 7), 8, "one"},  // list of texts
        {utf8String, std::string("", 0), 8, ""},
        {utf8String, "abcd", 32, ""},  // not text at all
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textProperty(c.type, c.bytes, c.format).text(utf8String), c.text) << c.bytes;
    }
}

TEST(X11Property, ThirtyTwoBitItemsAreWholeWordsOnly) {
    X11Property property{XCB_ATOM_CARDINAL, 32, {1, 0, 0, 0, 2, 0, 0, 0, 3}};
    EXPECT_EQ(property.values32(), (std::vector<std::uint32_t>{1, 2}));
    property.format = 8;
    EXPECT_TRUE(property.values32().empty());
    // An empty list, as a window manager publishes when it manages no window.
    EXPECT_TRUE((X11Property{XCB_ATOM_WINDOW, 32, {}}.values32().empty()));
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
