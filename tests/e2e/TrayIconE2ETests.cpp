// The program's icon in a system tray of the test's own, dark or light, which publishes the
// foreground colour it wants its icons in (_NET_SYSTEM_TRAY_COLORS) or publishes none: the
// icon stands out from the tray either way, in the tray's colour where it gives one. The tray
// comes after the program, as one started later at login does; pictures of each are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ProgramTest.h"
#include "e2e/Screenshot.h"
#include "platform/x11/X11Windows.h"

namespace {

using platform::X11Rect;
using quillary::e2e::PrivateDisplay;
using quillary::e2e::QuillaryProgram;

struct Tray {
    const char* name;
    std::uint32_t background;
    // The foreground colour it publishes, if any, and the one it publishes later.
    std::optional<std::uint32_t> foreground;
    std::optional<std::uint32_t> laterForeground;
};

void PrintTo(const Tray& tray, std::ostream* out) { *out << tray.name; }

double luminance(std::uint32_t rgb) {
    const auto linear = [](std::uint32_t channel) {
        const double value = channel / 255.0;
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear((rgb >> 16) & 0xFF) + 0.7152 * linear((rgb >> 8) & 0xFF) +
           0.0722 * linear(rgb & 0xFF);
}

// How far apart the two colours stand to the eye: 1 for the same, 21 for black and white.
double contrast(std::uint32_t a, std::uint32_t b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class TrayIconTest : public quillary::e2e::ProgramTest, public ::testing::WithParamInterface<Tray> {
protected:
    xcb_atom_t atom(const char* name) { return connection->atom(name); }
};

TEST_P(TrayIconTest, TheIconStandsOutFromTheTray) {
    const Tray tray = GetParam();
    attach(std::make_unique<PrivateDisplay>());
    sweep = std::make_unique<quillary::e2e::DisplayProcessSweep>(
        *display, std::vector{QuillaryProgram::executable()});
    quillary = std::make_unique<QuillaryProgram>(*display, QuillaryProgram::Options{});
    xcb_connection_t* xcb = connection->xcb();

    // The tray: a strip along the bottom of the screen, left to itself by the window manager.
    const X11Rect strip{0, 760, 120, 40};
    const xcb_window_t trayWindow = xcb_generate_id(xcb);

    // Dock requests come to the tray's window, which this connection made. Each icon that asks
    // is taken in as a tray does, into the strip and shown: the toolkit may replace its icon's
    // window by another as it learns of the tray.
    xcb_window_t docked = XCB_NONE;
    const xcb_atom_t opcode = atom("_NET_SYSTEM_TRAY_OPCODE");
    auto subscription = connection->subscribe([&](const xcb_generic_event_t& event) {
        if ((event.response_type & 0x7f) != XCB_CLIENT_MESSAGE) return;
        const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
        // SYSTEM_TRAY_REQUEST_DOCK: the icon's window.
        if (message.type != opcode || message.data.data32[1] != 0) return;
        docked = message.data.data32[2];
        xcb_reparent_window(xcb, docked, trayWindow, 10, 9);
        const std::uint32_t size[] = {22, 22};
        xcb_configure_window(xcb, docked, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        xcb_map_window(xcb, docked);
        xcb_flush(xcb);
    });

    const std::uint32_t values[] = {tray.background, 1};
    xcb_create_window(xcb, XCB_COPY_FROM_PARENT, trayWindow, connection->root(),
                      static_cast<std::int16_t>(strip.x), static_cast<std::int16_t>(strip.y),
                      static_cast<std::uint16_t>(strip.width),
                      static_cast<std::uint16_t>(strip.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    const auto publish = [&](std::uint32_t foreground) {
        // Foreground, error, warning and success, each red, green and blue in 16 bits.
        std::array<std::uint32_t, 12> colours{};
        for (int channel = 0; channel < 3; ++channel) {
            const std::uint32_t eight = (foreground >> (16 - 8 * channel)) & 0xFF;
            colours[static_cast<std::size_t>(channel)] = eight * 0x101;
        }
        colours[3] = 0xFFFF;
        colours[7] = 0xFFFF;
        colours[10] = 0xFFFF;
        xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, trayWindow, atom("_NET_SYSTEM_TRAY_COLORS"),
                            XCB_ATOM_CARDINAL, 32, 12, colours.data());
        connection->flush();
    };
    if (tray.foreground) publish(*tray.foreground);
    xcb_map_window(xcb, trayWindow);
    const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S0");
    const xcb_timestamp_t now = connection->serverTime();
    xcb_set_selection_owner(xcb, trayWindow, selection, now);
    xcb_client_message_event_t manager{};
    manager.response_type = XCB_CLIENT_MESSAGE;
    manager.format = 32;
    manager.window = connection->root();
    manager.type = atom("MANAGER");
    manager.data.data32[0] = now;
    manager.data.data32[1] = selection;
    manager.data.data32[2] = trayWindow;
    xcb_send_event(xcb, 0, connection->root(), XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&manager));
    connection->flush();

    ASSERT_TRUE(eventually([&] { return docked != XCB_NONE; })) << "no icon asked to dock";

    // Drawn once it shows more than the tray's colour; the colour asked for comes with the
    // tray's announcement, so the icon ends in it.
    platform::ArgbImage icon;
    std::size_t standingOut = 0, inTraysColour = 0;
    const auto drawnIn = [&](std::optional<std::uint32_t> foreground) {
        return eventually([&] {
            // Where it is: the toolkit may place it in the strip itself as it shows it.
            X11Rect place;
            try {
                place = windows->frame(docked);
            } catch (const platform::X11Error&) {
                return false;
            }
            icon = quillary::e2e::grabScreen(xcb, place);
            standingOut = static_cast<std::size_t>(
                std::count_if(icon.pixels.begin(), icon.pixels.end(), [&](std::uint32_t pixel) {
                    return contrast(pixel & 0xFFFFFF, tray.background) >= 3.0;
                }));
            inTraysColour = static_cast<std::size_t>(
                std::count_if(icon.pixels.begin(), icon.pixels.end(), [&](std::uint32_t pixel) {
                    return foreground && quillary::e2e::isNear(pixel, *foreground, 48);
                }));
            return quillary::e2e::colourCount(icon) > 1 && (!foreground || inTraysColour >= 20);
        });
    };
    const bool drawn = drawnIn(tray.foreground);
    quillary::e2e::keepScreenshot(quillary::e2e::grabScreen(xcb, strip),
                                  std::string("tray-icon-") + tray.name);
    ASSERT_TRUE(quillary::e2e::colourCount(icon) > 1) << "the icon shows nothing";
    EXPECT_TRUE(drawn) << inTraysColour << " pixels in the tray's colour";
    // Enough of it stands out from the tray as plainly as large text does.
    EXPECT_GE(standingOut, 40u) << "of " << icon.pixels.size() << " pixels";

    // The tray's colour changes (its theme did, say): the icon follows.
    if (!tray.laterForeground) return;
    publish(*tray.laterForeground);
    EXPECT_TRUE(drawnIn(tray.laterForeground))
        << inTraysColour << " pixels in the tray's new colour";
    EXPECT_GE(standingOut, 40u) << "of " << icon.pixels.size() << " pixels";
}

INSTANTIATE_TEST_SUITE_P(
    Trays, TrayIconTest,
    ::testing::Values(Tray{"DarkWithoutColours", 0x222222, std::nullopt, std::nullopt},
                      Tray{"LightWithoutColours", 0xEEEEEE, std::nullopt, std::nullopt},
                      Tray{"DarkWithColours", 0x222222, 0xF0C040, 0x60E0F0},
                      Tray{"LightWithColours", 0xEEEEEE, 0x1848A0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
