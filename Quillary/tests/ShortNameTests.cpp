#include <gtest/gtest.h>

#include "Quillary/ShortName.h"

namespace quillary {
namespace {

// The names and programs of the file managers' desktop entries as Debian 12 ships them (the
// entry that handles inode/directory), with some of their translations.
TEST(ShortName, TheFileManagersOfTheDesktopsGoByTheirOwnNames) {
    struct Case {
        const char* name;
        const char* program;
        const char* shortName;
    };
    const Case cases[] = {
        // pcmanfm.desktop, pcmanfm-qt.desktop, thunar.desktop
        {"File Manager PCManFM", "pcmanfm", "PCManFM"},
        {"PCManFM-Qt File Manager", "pcmanfm-qt", "PCManFM-Qt"},
        {"Thunar File Manager", "thunar", "Thunar"},
        // org.gnome.Nautilus.desktop and nemo.desktop are "Files", which names no program.
        {"Files", "nautilus", "Files"},
        {"Files", "nemo", "Files"},
        // caja-folder-handler.desktop, org.kde.dolphin.desktop
        {"Caja", "caja", "Caja"},
        {"Dolphin", "dolphin", "Dolphin"},
        // Their translations keep the program's name among other words.
        {"PCManFM Dateimanager", "pcmanfm", "PCManFM"},
        {"Gestionnaire de fichiers PCManFM", "pcmanfm", "PCManFM"},
        {"\u6587\u4EF6\u7BA1\u7406\u5668 PCManFM", "pcmanfm", "PCManFM"},
        {"Thunar-Dateiverwaltung", "thunar", "Thunar"},
        {"Il gestore dei file Thunar", "thunar", "Thunar"},
        {"Thunar \u30D5\u30A1\u30A4\u30EB\u30DE\u30CD\u30FC\u30B8\u30E3\u30FC", "thunar", "Thunar"},
        // A program spelled only within a longer word is not its name; no program, no change.
        {"Thunarx Tools", "thunar", "Thunarx Tools"},
        {"Open with Xthunar", "thunar", "Open with Xthunar"},
        {"File Manager PCManFM", "", "File Manager PCManFM"},
        {"Fm", "pcmanfm", "Fm"},
        {"", "pcmanfm", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shortName(c.name, c.program), c.shortName) << c.name << " / " << c.program;
    }
}

TEST(ShortName, ABundleIsNamedShortByItsProgram) {
    platform::Bundle bundle{
        .url = "/usr/share/applications/pcmanfm.desktop",
        .bundleIdentifier = "pcmanfm",
        .infoDictionary = platform::PropertyListDictionary{
            {"CFBundleName", "File Manager PCManFM"}, {"CFBundleExecutable", "pcmanfm"}},
        .localizedInfoDictionary =
            platform::PropertyListDictionary{{"CFBundleName", "PCManFM Dateimanager"}}};
    EXPECT_EQ(shortBundleName(bundle), "PCManFM");
    bundle.infoDictionary->remove("CFBundleExecutable");
    EXPECT_EQ(shortBundleName(bundle), "PCManFM Dateimanager");
    bundle.localizedInfoDictionary.reset();
    bundle.infoDictionary->remove("CFBundleName");
    EXPECT_EQ(shortBundleName(bundle), std::nullopt);
}

}  // namespace
}  // namespace quillary
