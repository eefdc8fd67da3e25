// Launch at login as an XDG autostart entry, in a temporary configuration directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/desktop/x11/DesktopEntry.h"
#include "platform/desktop/x11/XdgAutostartLoginItem.h"
#include "platform/testing/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using platform::LoginItem;
using platform::LoginItemError;
using platform::XdgAutostartLoginItem;
using platform::testing::readFile;
using platform::testing::TemporaryDirectory;
using platform::testing::writeFile;
using Status = LoginItem::Status;

// Used both as the login item's bundle identifier and, with ".desktop" added, as the entry's file
// name, so every item made by item() reads and writes the one file named by entry.
constexpr const char* identifier = "com.tessaly.wendor.Quillary";

// Each test gets a fresh temporary home. The fixture never makes the autostart directory itself,
// so the first test also shows that registerItem makes it.
class AutostartTest : public ::testing::Test {
protected:
    // Only the program path varies between items. The directory, identifier and display name
    // "Quillary" are the same ones the members below are built from.
    XdgAutostartLoginItem item(const fs::path& program) const {
        return XdgAutostartLoginItem(autostart, identifier, "Quillary", program);
    }
    // unregisterItem reports through a callback rather than by throwing. The helper returns what
    // the callback was given, where a null pointer means success.
    std::exception_ptr unregister(XdgAutostartLoginItem& loginItem) {
        std::exception_ptr result;
        bool completed = false;
        loginItem.unregisterItem([&](std::exception_ptr error) {
            completed = true;
            result = error;
        });
        // The callback must already have run when unregisterItem returns. A callback deferred to
        // later would leave completed false and fail here.
        EXPECT_TRUE(completed);
        return result;
    }

    TemporaryDirectory home;
    // Members are initialised in declaration order, so home must stay above autostart and entry,
    // which are both built from its path.
    fs::path autostart = home.path() / "config" / "autostart";
    fs::path entry = autostart / (std::string(identifier) + ".desktop");
};

TEST_F(AutostartTest, TheEntryStartsTheProgramWhateverItsPathHolds) {
    // Paths with spaces, quotes, backslashes, shell characters, "%", ";" and "#", and multi-byte
    // UTF-8. Each must come back from the written entry as exactly one argument.
    const std::vector<std::string> programs = {
        "/opt/Quillary.app/Contents/MacOS/Quillary",
        "/home/a b/Quillary.app/Contents/MacOS/Quillary",
        R"(/tmp/q"uote'd/back\slash/$HOME/`tick`/100%/semi;colon#hash/Quillary)",
        "/tmp/caf\xC3\xA9 \xE2\x8C\x83/ Quillary",
    };
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        XdgAutostartLoginItem loginItem = item(program);
        // The last iteration removed the entry, so each program starts unregistered.
        EXPECT_EQ(loginItem.status(), Status::notRegistered);
        loginItem.registerItem();
        EXPECT_EQ(loginItem.status(), Status::enabled);

        // Read back as any desktop would: one argument, the program itself.
        const std::optional<platform::DesktopEntry> written = platform::DesktopEntry::read(entry);
        ASSERT_TRUE(written);
        // With no files, the entry's own path and an empty locale string, the command line is the
        // program alone. That only holds if the Exec quoting is undone exactly.
        EXPECT_EQ(written->commandLines({}, entry, ""),
                  std::vector<std::vector<std::string>>{{program}});
        EXPECT_EQ(written->string("Name"), "Quillary");
        EXPECT_TRUE(written->isApplication());
        // Nothing but the entry is left in the directory.
        EXPECT_EQ(std::distance(fs::directory_iterator(autostart), fs::directory_iterator()), 1);

        EXPECT_FALSE(unregister(loginItem));
        EXPECT_FALSE(fs::exists(entry));
        EXPECT_EQ(loginItem.status(), Status::notRegistered);
    }
    // A path with a space is wrapped in double quotes.
    EXPECT_EQ(XdgAutostartLoginItem::execValue("/a b/c"), "\"/a b/c\"");
    // Traced from the expected value, each backslash becomes four backslashes, a quote becomes two
    // backslashes and the quote, "$" becomes two backslashes and "$", and "%" is doubled.
    EXPECT_EQ(XdgAutostartLoginItem::execValue(R"(/a\"$%)"), R"("/a\\\\\\"\\$%%")");
}

// The status is enabled only for an Application entry whose Exec is exactly this program, with no
// arguments, and that is not Hidden.
TEST_F(AutostartTest, OnlyAnEntryForThisProgramThatIsNotHiddenCountsAsEnabled) {
    XdgAutostartLoginItem loginItem = item("/opt/Q.app/Contents/MacOS/Quillary");
    fs::create_directories(autostart);
    struct Case {
        const char* text;
        Status status;
    };
    // The cases cover a matching entry, the same entry hidden, another program, extra arguments, a
    // Link entry, and text that is no entry at all.
    const std::vector<Case> cases = {
        {"[Desktop Entry]\nType=Application\nExec=/opt/Q.app/Contents/MacOS/Quillary\n",
         Status::enabled},
        {"[Desktop Entry]\nType=Application\nExec=/opt/Q.app/Contents/MacOS/Quillary\n"
         "Hidden=true\n",
         Status::notRegistered},
        {"[Desktop Entry]\nType=Application\nExec=/usr/bin/other\n", Status::notRegistered},
        {"[Desktop Entry]\nType=Application\nExec=/opt/Q.app/Contents/MacOS/Quillary --x\n",
         Status::notRegistered},
        {"[Desktop Entry]\nType=Link\nExec=/opt/Q.app/Contents/MacOS/Quillary\n",
         Status::notRegistered},
        {"not a desktop entry", Status::notRegistered},
    };
    for (const Case& c : cases) {
        // Every case overwrites the same file, so each status is judged on that text alone.
        writeFile(entry, c.text);
        EXPECT_EQ(loginItem.status(), c.status) << c.text;
    }
    // Registering replaces whatever stood there.
    loginItem.registerItem();
    // The last case left unparseable text at the entry path, and registering overwrote it.
    EXPECT_EQ(loginItem.status(), Status::enabled);
}

TEST_F(AutostartTest, FailuresAreReportedWithTheFileAndTheReason) {
    // No place for an entry.
    for (auto [directory, bundle] : {std::pair<fs::path, std::string>{"", identifier},
                                     {autostart, ""},
                                     {autostart, "../escape"},
                                     {autostart, ".."}}) {
        // An empty directory, an empty identifier, or an identifier that would climb out of the
        // autostart directory gives no entry path. The status is then notFound, registering
        // throws, and unregistering succeeds with nothing to remove.
        XdgAutostartLoginItem nowhere(directory, bundle, "Quillary", "/opt/Quillary");
        EXPECT_EQ(nowhere.status(), Status::notFound);
        EXPECT_THROW(nowhere.registerItem(), LoginItemError);
        EXPECT_FALSE(unregister(nowhere));
    }
    // Neither "../escape" nor ".." led to a file being written beside the autostart directory.
    EXPECT_FALSE(fs::exists(home.path() / "config" / "escape.desktop"));

    // Paths an entry cannot carry.
    // Ill-formed UTF-8 too: an overlong "/" and a surrogate.
    for (const char* program : {"relative/Quillary", "/tmp/new\nline", "/tmp/\xFF",
                                "/tmp/\xC0\xAFQuillary", "/tmp/\xED\xA0\x80"}) {
        // A relative path, a newline and ill-formed UTF-8 are refused when registering, before
        // anything is written.
        EXPECT_THROW(item(program).registerItem(), LoginItemError) << program;
    }

    // The directory cannot be made: a file stands in its place.
    fs::create_directories(autostart.parent_path());
    // A regular file at the directory's path makes creating the directory fail.
    writeFile(autostart, "");
    try {
        item("/opt/Quillary").registerItem();
        ADD_FAILURE() << "registered";
    } catch (const LoginItemError& error) {
        // rfind from position 0 tests only for a prefix, so the OS reason that follows may be any
        // text.
        EXPECT_EQ(error.description().rfind("cannot make " + autostart.string() + ": ", 0), 0u)
            << error.description();
    }
    // The blocking file is removed so that the next step can make the directory.
    fs::remove(autostart);

    // The entry cannot be removed: a directory stands in its place.
    fs::create_directories(entry);
    XdgAutostartLoginItem loginItem = item("/opt/Quillary");
    // A directory at the entry path cannot be removed as a file. The failure comes through the
    // callback as an exception pointer.
    const std::exception_ptr failure = unregister(loginItem);
    ASSERT_TRUE(failure);
    EXPECT_EQ(platform::describe(failure).rfind("cannot remove " + entry.string() + ": ", 0), 0u);
    // A failed write leaves what stood there.
    EXPECT_THROW(loginItem.registerItem(), LoginItemError);
    // The failed write left the directory in place, and the count shows no temporary file was left
    // either.
    EXPECT_TRUE(fs::is_directory(entry));
    EXPECT_EQ(std::distance(fs::directory_iterator(autostart), fs::directory_iterator()), 1);
}

// make takes the entry's directory from XDG_CONFIG_HOME, the name from CFBundleName and the file
// name from bundleIdentifier.
TEST_F(AutostartTest, MadeForThisProcessFromItsEnvironmentAndBundle) {
    const auto environment = platform::XdgEnvironment::fromVariables(
        {{"HOME", home.path().string()}, {"XDG_CONFIG_HOME", (home.path() / "config").string()}});
    const auto loginItem = XdgAutostartLoginItem::make(
        environment,
        platform::Bundle{.url = "/opt/Q.app",
                         .bundleIdentifier = identifier,
                         .infoDictionary = platform::PropertyListDictionary{{"CFBundleName", "Q"}}},
        "/opt/Q.app/Contents/MacOS/Quillary");
    EXPECT_EQ(loginItem->entryPath(), entry);
    loginItem->registerItem();
    // Exact file contents: the Exec value is quoted even though this path holds nothing to escape.
    EXPECT_EQ(readFile(entry),
              "[Desktop Entry]\nType=Application\nName=Q\n"
              "Exec=\"/opt/Q.app/Contents/MacOS/Quillary\"\n");
}

}  // namespace
