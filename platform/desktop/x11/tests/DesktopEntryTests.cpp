// Key files and desktop entries: reading them leniently and safely, and turning Exec lines
// into argument vectors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/desktop/x11/DesktopEntry.h"
#include "platform/desktop/x11/KeyFile.h"
#include "platform/testing/TestSupport.h"

namespace {

using platform::DesktopEntry;
using platform::KeyFile;
using Strings = std::vector<std::string>;

TEST(KeyFileTest, ReadsGroupsAndEntriesLeniently) {
    const std::string invalidUtf8 = "Broken=\xC3\x28\n";
    KeyFile file = KeyFile::parse(
        "Orphan=before any group\n"
        "# a comment\n"
        "[Desktop Entry]\n"
        "  Name = Spaced Out  \n"
        "Name=second value is ignored\n"
        "Comment[de]=Kommentar\n" +
        invalidUtf8 +
        "no equals sign here\n"
        "=no key\n"
        "[Unclosed\n"
        "Lost=after a bad header\n"
        "[Other]\r\n"
        "Key=value\r\n"
        "[Desktop Entry]\n"
        "Late=from a repeated group\n");

    EXPECT_EQ(*file.raw("Desktop Entry", "Name"), "Spaced Out");
    EXPECT_EQ(*file.raw("Desktop Entry", "Comment[de]"), "Kommentar");
    EXPECT_EQ(*file.raw("Other", "Key"), "value");
    for (const char* missing : {"Orphan", "Broken", "Lost", "Late", ""}) {
        EXPECT_EQ(file.raw("Desktop Entry", missing), nullptr) << missing;
    }
    EXPECT_FALSE(file.hasGroup("Unclosed"));
    EXPECT_EQ(file.entries("Desktop Entry")->size(), 2u);
}

TEST(KeyFileTest, ResolvesEscapesAndKeepsMalformedOnes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(a\sb\tc\nd\re)", "a b\tc\nd\re"},
        {R"(back\\slash)", R"(back\slash)"},
        {R"(unknown \q and \; stay)", R"(unknown \q and \; stay)"},
        {R"(trailing\)", R"(trailing\)"},
        {"", ""},
    };
    for (const auto& [raw, expected] : cases) {
        EXPECT_EQ(platform::unescapeKeyFileValue(raw), expected) << raw;
    }
}

TEST(KeyFileTest, SplitsListsAtUnescapedSemicolons) {
    const std::vector<std::pair<std::string, Strings>> cases = {
        {"a;b;", {"a", "b"}},        {"a;b", {"a", "b"}},
        {R"(a\;b;c)", {"a;b", "c"}}, {R"(ends\\;next)", {R"(ends\)", "next"}},
        {R"(sp\sace;)", {"sp ace"}}, {"", {}},
    };
    for (const auto& [raw, expected] : cases) {
        EXPECT_EQ(platform::splitKeyFileList(raw), expected) << raw;
    }
}

TEST(KeyFileTest, LocalizedKeysGoFromMostToLeastSpecific) {
    const std::vector<std::pair<std::string, Strings>> cases = {
        {"sr_RS.UTF-8@latin", {"Name[sr_RS@latin]", "Name[sr_RS]", "Name[sr@latin]", "Name[sr]"}},
        {"de_DE.UTF-8", {"Name[de_DE]", "Name[de]"}},
        {"fr", {"Name[fr]"}},
        {"C", {}},
        {"POSIX", {}},
        {"C.UTF-8", {}},
        {"", {}},
    };
    for (const auto& [locale, expected] : cases) {
        EXPECT_EQ(platform::localizedKeys("Name", locale), expected) << locale;
    }
}

TEST(KeyFileTest, RefusesWhatCannotBeADesktopEntryFile) {
    platform::testing::TemporaryDirectory directory;
    auto huge = directory.path() / "huge.desktop";
    platform::testing::writeFile(huge, "[Desktop Entry]\nName=Huge\nComment=" +
                                           std::string(KeyFile::maximumSize, 'x') + "\n");
    EXPECT_FALSE(KeyFile::read(huge));

    // A pipe would block a reader that opened it: it is no file to read.
    auto pipe = directory.path() / "pipe.desktop";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(KeyFile::read(pipe));

    EXPECT_FALSE(KeyFile::read(directory.path() / "missing.desktop"));
    EXPECT_FALSE(KeyFile::read(directory.path()));

    auto binary = directory.path() / "binary.desktop";
    std::string garbage;
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 131) % 256);
    platform::testing::writeFile(binary, garbage);
    auto read = KeyFile::read(binary);
    ASSERT_TRUE(read);
    EXPECT_FALSE(DesktopEntry::fromKeyFile(*read));
}

TEST(DesktopEntryTest, ReadsTypedAndLocalizedValues) {
    auto entry = DesktopEntry::parse(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Files\n"
        "Name[de]=Dateien\n"
        "Name[de_AT]=Dateien (AT)\n"
        "NoDisplay=true\n"
        "Terminal=False\n"
        "MimeType=inode/directory;application/x-gnome-saved-search;\n");
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->isApplication());
    EXPECT_FALSE(entry->isHidden());
    EXPECT_TRUE(entry->noDisplay());
    // Only "true" and "false" are booleans.
    EXPECT_EQ(entry->boolean("Terminal"), std::nullopt);
    EXPECT_EQ(entry->localeString("Name", "de_AT.UTF-8"), "Dateien (AT)");
    EXPECT_EQ(entry->localeString("Name", "de_CH.UTF-8"), "Dateien");
    EXPECT_EQ(entry->localeString("Name", "ja_JP.UTF-8"), "Files");
    EXPECT_EQ(entry->translation("Name", "ja_JP.UTF-8"), std::nullopt);
    EXPECT_EQ(entry->strings("MimeType"),
              (Strings{"inode/directory", "application/x-gnome-saved-search"}));
    EXPECT_FALSE(DesktopEntry::parse("[Desktop Action new]\nName=x\n"));
}

struct CommandCase {
    std::string exec;
    std::vector<std::filesystem::path> files;
    std::vector<Strings> expected;
};

TEST(DesktopEntryTest, ExecBecomesArgumentVectorsAndNeverShellText) {
    const std::vector<CommandCase> cases = {
        {"viewer %U", {"/a b/c"}, {{"viewer", "file:///a%20b/c"}}},
        {"viewer %F", {"/x", "/y"}, {{"viewer", "/x", "/y"}}},
        {"viewer %F", {}, {{"viewer"}}},
        // One file per command line: the program starts once for each.
        {"viewer --open=%f", {"/x", "/y"}, {{"viewer", "--open=/x"}, {"viewer", "--open=/y"}}},
        {"viewer %u", {}, {{"viewer"}}},
        {R"("/opt/My App/run" --flag %F)", {"/x"}, {{"/opt/My App/run", "--flag", "/x"}}},
        // Shell syntax is plain text: no expansion, no command separation, no redirection.
        {R"(sh -c "rm -rf ~; echo $HOME" > out | tee `id` %f)",
         {"/x"},
         {{"sh", "-c", "rm -rf ~; echo $HOME", ">", "out", "|", "tee", "`id`", "/x"}}},
        // Inside quotes a backslash escapes a quote; a literal backslash takes four in the file.
        {R"(say "a \"quoted\" word" "back\\\\slash" "\$HOME")",
         {},
         {{"say", R"(a "quoted" word)", R"(back\slash)", "$HOME"}}},
        {"tool %i %c %k 100%% %d %D %n %N %v %m --name=%c",
         {},
         {{"tool", "--icon", "tool-icon", "Tool", "/apps/tool.desktop", "100%", "--name=Tool"}}},
        // A file list inside an argument stands for nothing.
        {"tool --files=%F end", {"/x"}, {{"tool", "--files=", "end"}}},
        // Malformed lines start nothing.
        {R"(viewer "unterminated %f)", {"/x"}, {}},
        {"   ", {}, {}},
        {R"("" %f)", {"/x"}, {}},
        // The program cannot come from a file: that would run the file.
        {"%f", {"/tmp/evil"}, {}},
        {"%F --x", {"/tmp/evil"}, {}},
    };
    for (const auto& c : cases) {
        auto entry = DesktopEntry::parse(
            "[Desktop Entry]\nType=Application\nName=Tool\n"
            "Icon=tool-icon\nExec=" +
            c.exec + "\n");
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->commandLines(c.files, "/apps/tool.desktop", "C"), c.expected) << c.exec;
    }
}

TEST(DesktopEntryTest, ProgramLooksPastEnv) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"/usr/bin/viewer --new %U", "/usr/bin/viewer"},
        {"env GDK_BACKEND=x11 LANG=C viewer %U", "viewer"},
        {"/usr/bin/env -i viewer", "viewer"},
        {"env FOO=1", std::nullopt},
        {R"("unterminated)", std::nullopt},
    };
    for (const auto& [exec, expected] : cases) {
        auto entry = DesktopEntry::parse("[Desktop Entry]\nExec=" + exec + "\n");
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->program(), expected) << exec;
    }
    EXPECT_EQ(DesktopEntry::parse("[Desktop Entry]\n")->program(), std::nullopt);
}

TEST(DesktopEntryTest, FileURIsEncodeEverythingButUnreservedCharacters) {
    EXPECT_EQ(platform::fileURI("/home/ü ser/a#b?c%d"), "file:///home/%C3%BC%20ser/a%23b%3Fc%25d");
    EXPECT_EQ(platform::fileURI("/plain-path_1.0~/x"), "file:///plain-path_1.0~/x");
}

}  // namespace
