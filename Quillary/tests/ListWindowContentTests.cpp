/*
 * Checks how the window list turns accessibility reads and model state into what it shows: row
 * appearance for each window, one-line row titles, the content chosen for each model state, and
 * the application menu with its grouping choices. The fixture wraps fake accessibility elements as
 * windows and builds a view model over a fresh apps monitor, an interaction controller and the
 * main queue. Tests change the fakes, call `refresh` or `chooseGrouping` on the model, and then
 * read `ListRowAppearance::of`, `ListWindowContent::of` or `AppMenuContent::of` from
 * `model->state()`. The menu tests need the same monitor the model was built with, so the fixture
 * keeps it.
 */
#include <gtest/gtest.h>

#include "PanelFixture.h"
#include "Quillary/ListWindowContent.h"
#include "Quillary/Preferences.h"
#include "Quillary/fake/FakeWindow.h"

namespace quillary {
namespace {

using platform::AXElementRef;
using platform::AXError;
using platform::AXObject;
using platform::FakeAXOperation;
using Kind = ListWindowContent::Kind;
using Grouping = AppsMonitor::AppGrouping;

// Builds windows, buttons and view models over the fakes that `PanelTest` provides.
class ListWindowContentTest : public testing::PanelTest {
protected:
    handwell::Application::Window window(const AXElementRef& ref) const {
        // Each call makes a new `Window` for the element, so every `ListRowAppearance::of` below
        // reads the attributes as they stand at that moment.
        return handwell::Application::Window(ref, fake.workspace);
    }
    // A button element of the window's application, enabled or not.
    AXElementRef button(pid_t pid, std::optional<AXObject> enabled) {
        AXElementRef ref = fake.accessibility->addElement(pid);
        // With no value given, `AXEnabled` is never set on the button.
        if (enabled) fake.accessibility->setAttribute(ref, "AXEnabled", enabled);
        return ref;
    }
    std::shared_ptr<ListWindowViewModel> makeModel() {
        // Each call replaces `monitor`, so the menu tests always pass `AppMenuContent::of` the
        // monitor behind the latest model.
        monitor = makeMonitor();
        auto interaction = std::make_shared<InteractionController>(
            desktop, std::make_shared<FakeWindowController>());
        return ListWindowViewModel::make(interaction, monitor, fake.workspace, desktop,
                                         fake.opener->fileViewerBundleIdentifier(), mainQueue);
    }
    static std::vector<std::string> names(const std::vector<AppMenuEntry>& entries) {
        // Flattens each entry to its name, a colon and its choice titles, e.g. "Zoo: Unfavorite";
        // an entry with no choices gives just "Zoo:".
        std::vector<std::string> result;
        for (const auto& entry : entries) {
            std::string text = entry.name + ":";
            for (const auto& choice : entry.choices) text += " " + choice.title;
            result.push_back(text);
        }
        return result;
    }

    std::shared_ptr<AppsMonitor> monitor;
};

TEST_F(ListWindowContentTest, RowsShowTheWindowAsItIs) {
    launchViewer();
    const AXElementRef ref = fake.accessibility->addWindow(viewerPid, "Report");

    // A window without buttons: all three dimmed, title plain.
    ListRowAppearance row = ListRowAppearance::of(window(ref));
    EXPECT_EQ(row.title, "Report");
    EXPECT_FALSE(row.bold);
    EXPECT_FALSE(row.italic);
    EXPECT_EQ(row.titleOpacity, 1.0);
    for (const auto& traffic : row.buttons) {
        EXPECT_EQ(traffic.opacity, 0.2);
        EXPECT_EQ(traffic.symbol(false), "circle.fill");
    }
    EXPECT_EQ(row.buttons[0].color, TrafficButtonAppearance::Color::red);
    EXPECT_EQ(row.buttons[1].color, TrafficButtonAppearance::Color::yellow);
    EXPECT_EQ(row.buttons[2].color, TrafficButtonAppearance::Color::green);
    EXPECT_EQ(row.buttons[0].symbol(true), "x.circle.fill");
    EXPECT_EQ(row.buttons[1].symbol(true), "minus.circle.fill");
    EXPECT_EQ(row.buttons[2].symbol(true), "viewfinder.circle.fill");

    // Enabled, disabled, and unreadable buttons.
    const AXElementRef unreadable = button(viewerPid, AXObject{true});
    // The batched read of `AXEnabled` fails for this button, so although it is set to true, it is
    // expected to show dimmed (0.2 below).
    fake.accessibility->injectError(FakeAXOperation::copyMultipleAttributeValues,
                                    AXError::cannotComplete, unreadable, "AXEnabled");
    fake.accessibility->setAttribute(ref, "AXCloseButton", AXObject{button(viewerPid, true)});
    fake.accessibility->setAttribute(ref, "AXMinimizeButton", AXObject{button(viewerPid, false)});
    fake.accessibility->setAttribute(ref, "AXZoomButton", AXObject{unreadable});
    row = ListRowAppearance::of(window(ref));
    // Only the close button reads enabled: it shows at full opacity. The disabled and unreadable
    // ones stay at 0.2.
    EXPECT_EQ(row.buttons[0].opacity, 1.0);
    EXPECT_EQ(row.buttons[1].opacity, 0.2);
    EXPECT_EQ(row.buttons[2].opacity, 0.2);

    // A minimised main window: bold, italic, half transparent.
    fake.accessibility->setAttribute(ref, "AXMain", AXObject{true});
    fake.accessibility->setAttribute(ref, "AXMinimized", AXObject{true}, true);
    row = ListRowAppearance::of(window(ref));
    EXPECT_TRUE(row.bold);
    EXPECT_TRUE(row.italic);
    EXPECT_EQ(row.titleOpacity, 0.5);

    // Reads that fail count as false; a missing title is "Unknown".
    fake.accessibility->injectError(FakeAXOperation::copyMultipleAttributeValues,
                                    AXError::cannotComplete, ref, "AXMain");
    fake.accessibility->removeAttribute(ref, "AXTitle");
    row = ListRowAppearance::of(window(ref));
    EXPECT_FALSE(row.bold);
    EXPECT_EQ(row.title, "Unknown");

    // Rows read together are each what the window alone reads as; a window gone reads as
    // one with nothing readable.
    const AXElementRef other = fake.accessibility->addWindow(viewerPid, "Other");
    const AXElementRef gone = fake.accessibility->addWindow(viewerPid, "Gone");
    fake.accessibility->destroyElement(gone);
    auto shared = [&](const AXElementRef& element) {
        return std::make_shared<handwell::Application::Window>(element, fake.workspace);
    };
    // Reading several windows in one call must give, row by row, what reading each window alone
    // gives.
    const std::vector<ListRowAppearance> rows =
        ListRowAppearance::of({shared(ref), shared(other), shared(gone)});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], ListRowAppearance::of(window(ref)));
    EXPECT_EQ(rows[1], ListRowAppearance::of(window(other)));
    EXPECT_EQ(rows[1].title, "Other");
    // The destroyed window yields no title, so it falls back to "Unknown", not bold, with every
    // button dimmed.
    EXPECT_EQ(rows[2].title, "Unknown");
    EXPECT_FALSE(rows[2].bold);
    for (const auto& traffic : rows[2].buttons) EXPECT_EQ(traffic.opacity, 0.2);
}

// A title shows on one line: line breaks and other control characters become spaces, and
// what no screen could show is cut, between two characters.
TEST(RowTitleTest, ATitleShowsOnOneLineAndNoLongerThanCanBeSeen) {
    // The three-byte ellipsis that is appended once when a title is cut.
    const std::string ellipsis = "\u2026";
    struct Case {
        const char* what;
        std::string title;
        std::string shown;
    };
    // CR followed by LF counts as one break, but LF followed by CR counts as two. Bytes that are
    // not valid UTF-8 pass through unchanged.
    const Case cases[] = {
        {"plain", "Report.txt", "Report.txt"},
        {"empty", "", ""},
        {"a line break", "Report.txt\nedited", "Report.txt edited"},
        {"CR LF is one line break", "Report.txt\r\nedited", "Report.txt edited"},
        {"CR alone", "a\rb", "a b"},
        {"LF CR is two", "a\n\rb", "a  b"},
        {"tab, form feed, escape, NUL", std::string("a\tb\fc\x1b[1md\0e", 12), "a b c [1md e"},
        {"DEL and C1 controls (NEL, CSI)", "a\x7f" "b\u0085c\u009bd", "a b c d"},
        {"line and paragraph separators", "a\u2028b\u2029c", "a b c"},
        {"only breaks", "\n\n", "  "},
        {"other text kept: no-break space, bidi marks, emoji, combining marks",
         "a\u00a0b \u200fc\u202e d \U0001F469\u200D\U0001F4BB e\u0301", 
         "a\u00a0b \u200fc\u202e d \U0001F469\u200D\U0001F4BB e\u0301"},
        {"bytes that are no UTF-8 stay", "a\xff\nb\xc3", "a\xff b\xc3"},
        {"as long as is kept", std::string(longestRowTitle, 'x'), std::string(longestRowTitle, 'x')},
        {"one more is cut", std::string(longestRowTitle + 1, 'x'),
         std::string(longestRowTitle, 'x') + ellipsis},
    };
    for (const Case& c : cases) EXPECT_EQ(rowTitle(c.title), c.shown) << c.what;

    // Cut between characters, however many bytes they take: "e" with an accent as two code
    // points, a CJK ideograph, a family of four joined; of the last, many bytes each, fewer
    // are kept, still more than a screen's width of them.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
    for (const std::string& character : {std::string("e\u0301"), std::string("\u65e5"), family}) {
        std::string title;
        // Repeats the character 5 more times than `longestRowTitle`, so every one of these titles
        // must be cut.
        for (std::size_t i = 0; i < longestRowTitle + 5; ++i) title += character;
        const std::string shown = rowTitle(title);
        ASSERT_TRUE(shown.ends_with(ellipsis)) << character;
        const std::size_t kept = shown.size() - ellipsis.size();
        // The kept part must be a whole number of repeats, so no character is split across the
        // cut.
        EXPECT_EQ(kept % character.size(), 0u) << character;
        EXPECT_EQ(shown.substr(0, kept), title.substr(0, kept)) << character;
        const std::size_t characters = kept / character.size();
        // Single- and two-code-point characters keep exactly `longestRowTitle` repeats; the
        // multi-byte family keeps fewer, so its count is only checked against the floor below.
        EXPECT_EQ(characters, character == family ? characters : longestRowTitle) << character;
        EXPECT_GE(characters, 1000u) << character;
    }
    // A title of a million lines costs as much as a long one, and keeps what it can show.
    std::string lines;
    // Five million bytes; the result must still be `longestRowTitle` plain ASCII bytes plus the
    // ellipsis.
    for (int i = 0; i < 1000000; ++i) lines += "line\n";
    const std::string shown = rowTitle(lines);
    EXPECT_EQ(shown.find('\n'), std::string::npos);
    EXPECT_EQ(shown.substr(0, 10), "line line ");
    EXPECT_EQ(shown.size(), longestRowTitle + ellipsis.size());
    // A character whose bytes go on past what is looked at is left out whole.
    std::string marks = "a";
    // An "a" followed by 40000 combining accents (80000 bytes) forms a single character that runs
    // past the part examined, so nothing but the ellipsis is left.
    for (int i = 0; i < 40000; ++i) marks += "\u0301";
    EXPECT_EQ(rowTitle(marks), ellipsis);
}

TEST_F(ListWindowContentTest, ARowShowsItsWindowsTitleOnOneLine) {
    launchViewer();
    const AXElementRef ref = fake.accessibility->addWindow(viewerPid, "Report.txt\nedited");
    // The same newline-to-space rule applies when the title comes from a real window row.
    EXPECT_EQ(ListRowAppearance::of(window(ref)).title, "Report.txt edited");
}

TEST_F(ListWindowContentTest, ContentFollowsTheState) {
    launchViewer();
    auto model = makeModel();
    // With the viewer running but no windows, the content lists windows, labels the menu with the
    // viewer's name and gives a text naming it.
    ListWindowContent content = ListWindowContent::of(model->state());
    EXPECT_EQ(content.kind, Kind::windows);
    EXPECT_EQ(content.menuLabel, "Finder");
    EXPECT_EQ(content.emptyText, "Finder currently has no open windows.");

    fake.accessibility->addWindow(viewerPid, "Documents");
    model->refresh();
    content = ListWindowContent::of(model->state());
    // Once a window exists, the empty text is unset and the row appears.
    EXPECT_FALSE(content.emptyText);
    ASSERT_EQ(content.windows.size(), 1u);

    // Without accessibility trust, the content switches to a permission request.
    fake.accessibility->setTrusted(false);
    model->refresh();
    EXPECT_EQ(ListWindowContent::of(model->state()).kind, Kind::permissionRequest);

    fake.accessibility->setTrusted(true);
    // A failed read of the application's window list is shown as the error's description text.
    fake.accessibility->injectError(FakeAXOperation::copyAttributeValue, AXError::cannotComplete,
                                    std::nullopt, "AXWindows");
    model->refresh();
    content = ListWindowContent::of(model->state());
    EXPECT_EQ(content.kind, Kind::errorText);
    EXPECT_EQ(content.errorText,
              "The operation couldn\u2019t be completed. (Quillary.InteractionController.Error "
              "error 0.)");
}

TEST_F(ListWindowContentTest, TheMenuListsFavouritesThenTrackedWithTheirChoices) {
    launchViewer();
    auto zoo = launchApp(10, "com.example.zoo", "Zoo");
    launchApp(11, "com.example.apple", "apple");
    launchApp(12, "com.example.hidden", "Hidden");
    defaults->setValue(preferences::BundleIdentifiers{"com.example.hidden"},
                       preferences::hiddenApps());
    auto model = makeModel();

    const auto& apps = std::get<ListWindowViewModel::Windows>(model->state()).apps;
    // The hidden application is left out. Tracked entries are ordered by name regardless of case
    // ("apple" before "Finder" before "Zoo"), and each offers Favorite and Hide.
    AppMenuContent menu = AppMenuContent::of(apps, *monitor);
    EXPECT_TRUE(menu.favorites.empty());
    EXPECT_EQ(names(menu.tracked), (std::vector<std::string>{"apple: Favorite Hide",
                                                             "Finder: Favorite Hide",
                                                             "Zoo: Favorite Hide"}));

    // Favourite, then unfavourite: the list is refreshed at once with the new groups.
    chooseGrouping(*model, *zoo.application, Grouping::favorite);
    const auto& regrouped = std::get<ListWindowViewModel::Windows>(model->state()).apps;
    menu = AppMenuContent::of(regrouped, *monitor);
    EXPECT_EQ(names(menu.favorites), std::vector<std::string>{"Zoo: Unfavorite"});
    EXPECT_EQ(names(menu.tracked),
              (std::vector<std::string>{"apple: Favorite Hide", "Finder: Favorite Hide"}));

    chooseGrouping(*model, *zoo.application, Grouping::track);
    // After going back to tracked and then hidden, Zoo leaves the menu, and its identifier is
    // added after the one already stored.
    chooseGrouping(*model, *zoo.application, Grouping::hidden);
    menu = AppMenuContent::of(std::get<ListWindowViewModel::Windows>(model->state()).apps,
                              *monitor);
    EXPECT_EQ(names(menu.tracked),
              (std::vector<std::string>{"apple: Favorite Hide", "Finder: Favorite Hide"}));
    EXPECT_EQ(defaults->getValue(preferences::hiddenApps()),
              (preferences::BundleIdentifiers{"com.example.hidden", "com.example.zoo"}));
}

TEST_F(ListWindowContentTest, AnApplicationWithoutIdentifierIsLeftAlone) {
    launchViewer();
    auto model = makeModel();
    int changes = 0;
    auto watch = model->observeState([&] { ++changes; });
    // This application has no bundle identifier, so there is nothing to store under it.
    platform::FakeRunningApplication anonymous(50, std::nullopt);
    chooseGrouping(*model, anonymous, Grouping::favorite);
    // No state change is reported and no favourite is stored.
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(defaults->getValue(preferences::favoriteApps()).empty());
}

}  // namespace
}  // namespace quillary
