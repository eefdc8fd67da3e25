/*
 * Helps tests launch the Quillary bundle on a private display and find its windows. The
 * constructor builds the command from an optional launcher prefix and the bundle's executable. It
 * also prepares the process's environment and preferences before the child starts. The window
 * finders walk the X window tree from the root with query-tree requests and match on the owning
 * pid reported by X11Windows, skipping windows that vanish mid-search. Other helpers write the
 * display's mimeapps.list and desktop entries so that opening a directory reaches a chosen
 * program.
 */
#include "e2e/QuillaryProgram.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "BuildPaths.h"
#include "platform/formats/PropertyListSerialization.h"
#include "platform/system/UserDefaults.h"
#include "platform/x11/X11Error.h"
#include "platform/x11/X11Windows.h"
#include "platform/x11/XcbReply.h"

namespace quillary::e2e {
namespace {

// The identifier in the bundle's Info.plist: the name of the program's preferences.
std::string bundleIdentifier() {
    // The identifier is read from the bundle's Info.plist on each call; anything but a dictionary
    // holding a string under CFBundleIdentifier throws.
    const std::filesystem::path info =
        QuillaryProgram::bundleDirectory() / "Contents" / "Info.plist";
    std::ifstream in(info, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    const platform::PropertyListValue value = platform::parsePropertyList(platform::Data(bytes));
    if (const platform::PropertyListDictionary* dictionary = value.dictionary()) {
        if (const platform::PropertyListValue* identifier = dictionary->find("CFBundleIdentifier")) {
            if (const std::string* text = identifier->string()) return *text;
        }
    }
    throw std::runtime_error("the bundle's Info.plist names no identifier");
}

std::vector<xcb_window_t> children(xcb_connection_t* connection, xcb_window_t window) {
    platform::XcbPtr<xcb_query_tree_reply_t> tree{
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr)};
    // A failed query, as for a window already destroyed, gives an empty list rather than an error.
    if (!tree) return {};
    const xcb_window_t* first = xcb_query_tree_children(tree.get());
    return {first, first + xcb_query_tree_children_length(tree.get())};
}

}  // namespace

void QuillaryProgram::makeTestClientTheFileViewer(const PrivateDisplay& display) {
    writeFile(display.directory() / "data" / "applications" / "quillary-test-viewer.desktop",
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Test Viewer\n"
              "StartupWMClass=QuillaryTest\n"
              "Exec=quillary-test-viewer %U\n"
              "MimeType=inode/directory;\n");
    // Registers the desktop entry just written as the handler for directories.
    makeDefaultFileManager(display, "quillary-test-viewer.desktop");
}

void QuillaryProgram::makeDefaultFileManager(const PrivateDisplay& display,
                                             const std::string& entry) {
    // writeFile truncates, so each call replaces the whole file and leaves only this one default.
    writeFile(display.directory() / "config" / "mimeapps.list",
              "[Default Applications]\ninode/directory=" + entry + "\n");
}

namespace {

bool isViewable(xcb_connection_t* connection, xcb_window_t window) {
    platform::XcbPtr<xcb_get_window_attributes_reply_t> attributes{xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr)};
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

}  // namespace

xcb_window_t QuillaryProgram::findPopup(platform::X11Connection& connection, pid_t pid,
                                        xcb_window_t except) {
    // Windows come in the root's stacking order, bottom first, so this returns the lowest popup of
    // the process other than except, or XCB_NONE when there is none.
    for (xcb_window_t popup : findPopups(connection, pid)) {
        if (popup != except) return popup;
    }
    return XCB_NONE;
}

std::vector<xcb_window_t> QuillaryProgram::findPopups(platform::X11Connection& connection,
                                                      pid_t pid) {
    platform::X11Windows windows{connection};
    xcb_connection_t* c = connection.xcb();
    std::vector<xcb_window_t> found;
    for (xcb_window_t top : children(c, connection.root())) {
        platform::XcbPtr<xcb_get_window_attributes_reply_t> attributes{
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, top), nullptr)};
        // Only override-redirect windows that are mapped and viewable count as popups; a failed
        // attributes reply skips the window.
        if (!attributes || !attributes->override_redirect ||
            attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
            continue;
        }
        try {
            if (windows.pid(top) == pid) found.push_back(top);
        } catch (const platform::X11Error&) {
            // gone meanwhile
        }
    }
    return found;
}

xcb_window_t QuillaryProgram::findEmbedded(platform::X11Connection& connection, xcb_window_t top,
                                           pid_t pid) {
    platform::X11Windows windows{connection};
    std::vector<xcb_window_t> pending = children(connection.xcb(), top);
    while (!pending.empty()) {
        const xcb_window_t window = pending.back();
        pending.pop_back();
        try {
            // The search is depth-first from the last child. A match needs both the pid and a
            // viewable map state, while a window with the pid that is not viewable still has its
            // children searched.
            if (windows.pid(window) == pid && isViewable(connection.xcb(), window)) return window;
        } catch (const platform::X11Error&) {
            continue;  // gone meanwhile
        }
        // Children are queued only after the window itself has answered, so an error drops its
        // whole subtree.
        for (xcb_window_t child : children(connection.xcb(), window)) pending.push_back(child);
    }
    return XCB_NONE;
}

std::filesystem::path QuillaryProgram::bundleDirectory() {
    return build_paths::bundleDirectory;
}

std::filesystem::path QuillaryProgram::executable() {
    return QuillaryProgram::bundleDirectory() / "Contents" / "MacOS" / "Quillary";
}

std::filesystem::path QuillaryProgram::preferencesFile(const PrivateDisplay& display) {
    return display.directory() / "config" / (bundleIdentifier() + ".plist");
}

std::vector<std::string> QuillaryProgram::command(const Options& options) {
    // The launcher words come first: launcher {"a", "-b"} gives {"a", "-b",
    // "<bundle>/Contents/MacOS/Quillary"}.
    std::vector<std::string> arguments = options.launcher;
    arguments.push_back(executable().string());
    return arguments;
}

ChildProcess::Options QuillaryProgram::processOptions(const PrivateDisplay& display,
                                                      const Options& options) {
    // The preference is written to the display's config before the process exists, because the
    // constructor calls this while building process_'s arguments.
    if (options.instructionsSeen) {
        platform::UserDefaults preferences(display.directory() / "config", bundleIdentifier());
        preferences.set("needsShowingInstructions", platform::PropertyListValue(false));
    }
    ChildProcess::Options process;
    process.environment = display.environment();
    // The caller's variables are appended after the display's.
    process.environment.insert(process.environment.end(), options.environment.begin(),
                               options.environment.end());
    if (options.readsOutput) process.outputDescriptor = 1;
    return process;
}

QuillaryProgram::QuillaryProgram(const PrivateDisplay& display, const Options& options)
    : process_(command(options), processOptions(display, options)) {}

xcb_window_t QuillaryProgram::findPanel(platform::X11Connection& connection) const {
    // The panel is this process's window titled Quillary and typed as a utility window.
    return findWindow(connection, pid(), "Quillary", "_NET_WM_WINDOW_TYPE_UTILITY");
}

xcb_window_t QuillaryProgram::findWindow(platform::X11Connection& connection, pid_t pid,
                                         const std::string& title,
                                         const std::string& windowType) {
    platform::X11Windows windows{connection};
    const xcb_atom_t typeProperty = connection.atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t wantedType = connection.atom(windowType);
    auto matches = [&](xcb_window_t window) {
        try {
            // A window matches only with the same pid, the exact title and wantedType among its
            // window types; a missing type property fails the match.
            if (windows.pid(window) != pid || windows.title(window) != title) return false;
            const auto types = windows.atoms(window, typeProperty);
            return types && std::find(types->begin(), types->end(), wantedType) != types->end();
        } catch (const platform::X11Error&) {
            return false;  // gone meanwhile
        }
    };
    // A window the window manager manages sits in its frame, one level down; a withdrawn
    // one is the root's child again.
    for (xcb_window_t top : children(connection.xcb(), connection.root())) {
        if (matches(top)) return top;
        for (xcb_window_t inner : children(connection.xcb(), top)) {
            if (matches(inner)) return inner;
        }
    }
    // Windows below a frame's direct children are not searched.
    return XCB_NONE;
}

std::filesystem::path QuillaryProgram::relaunchHelper() {
    return QuillaryProgram::bundleDirectory() / "Contents" / "MacOS" / "Lazarel";
}

}  // namespace quillary::e2e
