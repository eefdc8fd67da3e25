// Revealing files through a file manager on a private D-Bus session bus: the request the
// file manager gets, and the file viewer's folders when no file manager serves the bus.
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/x11/XdgOpener.h"
#include "platform/testing/PrivateBus.h"
#include "platform/testing/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

constexpr auto patience = 10s;

// A file manager that records the items it is asked to show.
class FakeFileManager {
public:
    explicit FakeFileManager(const std::string& address) {
        if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, address.c_str()) < 0 ||
            sd_bus_set_bus_client(bus_, 1) < 0 || sd_bus_start(bus_) < 0 ||
            sd_bus_add_object_vtable(bus_, &slot_, "/org/freedesktop/FileManager1",
                                     "org.freedesktop.FileManager1", vtable, this) < 0 ||
            sd_bus_request_name(bus_, "org.freedesktop.FileManager1", 0) < 0) {
            throw std::runtime_error("cannot serve the file manager interface");
        }
    }
    ~FakeFileManager() {
        sd_bus_slot_unref(slot_);
        sd_bus_flush_close_unref(bus_);
    }

    // Handles the bus's messages until a request came or the patience ran out.
    bool awaitRequest() {
        auto deadline = std::chrono::steady_clock::now() + patience;
        while (requests.empty() && std::chrono::steady_clock::now() < deadline) {
            int processed = sd_bus_process(bus_, nullptr);
            if (processed < 0) return false;
            if (processed == 0) sd_bus_wait(bus_, 50'000);
        }
        return !requests.empty();
    }

    std::vector<Strings> requests;

private:
    static int showItems(sd_bus_message* message, void* data, sd_bus_error*) {
        char** uris = nullptr;
        const char* startupId = nullptr;
        if (sd_bus_message_read_strv(message, &uris) < 0 ||
            sd_bus_message_read(message, "s", &startupId) < 0) {
            return -EINVAL;
        }
        Strings items;
        for (char** uri = uris; uri && *uri; ++uri) {
            items.emplace_back(*uri);
            std::free(*uri);
        }
        std::free(uris);
        static_cast<FakeFileManager*>(data)->requests.push_back(std::move(items));
        return sd_bus_reply_method_return(message, "");
    }

    // Anyone may call: sd-bus would otherwise ask for the caller's privileges, which a
    // caller that has already gone no longer has.
    static constexpr sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("ShowItems",
                      "as"
                      "s",
                      "", showItems, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    sd_bus* bus_ = nullptr;
    sd_bus_slot* slot_ = nullptr;
};

TEST(FileManagerBusTest, RevealAsksTheFileManagerAndFallsBackToTheViewer) {
    platform::testing::TemporaryDirectory root;
    platform::testing::PrivateBus bus{root.path(), "session"};
    std::filesystem::create_directories(root.path() / "share" / "applications");
    std::filesystem::create_directories(root.path() / "bin");
    platform::testing::writeFile(root.path() / "share/applications/viewer.desktop",
                                 "[Desktop Entry]\nType=Application\nName=Viewer\n"
                                 "Exec=viewer %U\nMimeType=inode/directory;\n");
    auto viewer = root.path() / "bin" / "viewer";
    platform::testing::writeFile(viewer, "#!/bin/sh\n");
    std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);

    auto environment = platform::XdgEnvironment::fromVariables({
        {"HOME", (root.path() / "home").string()},
        {"XDG_DATA_DIRS", (root.path() / "share").string()},
        {"PATH", (root.path() / "bin").string()},
        {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
    });
    std::vector<platform::ProcessLaunch> launches;
    platform::XdgOpener opener{
        environment,
        std::make_shared<platform::DesktopEntryCatalog>(environment.applicationsDirectories()),
        [&](const platform::ProcessLaunch& launch) {
            launches.push_back(launch);
            return true;
        }};
    auto item = root.path() / "a folder" / "file.txt";

    // Nobody serves the interface: the viewer opens the folder.
    opener.revealInFileViewer({item});
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].executable, viewer);
    EXPECT_EQ(launches[0].arguments, Strings{platform::fileURI(root.path() / "a folder")});

    FakeFileManager fileManager{bus.address()};
    opener.revealInFileViewer({item, root.path() / "other"});
    ASSERT_TRUE(fileManager.awaitRequest());
    EXPECT_EQ(fileManager.requests,
              (std::vector<Strings>{
                  {platform::fileURI(item), platform::fileURI(root.path() / "other")}}));
    EXPECT_EQ(launches.size(), 1u);
}

}  // namespace
