// A small X client for end-to-end tests: it opens titled top-level windows and changes
// them as told on standard input, one command a line, and answers each command with one
// line on standard output once its requests have reached the server:
//
//   hello                                       -> ready
//   open <instance> <class> <flags> <title>     -> window <id>
//   reserve                                     -> window <id>
//   openas <id> <instance> <class> <flags> <title> -> window <id>
//   text <id> <property> <type> <hex bytes>     -> ok
//   unset <id> <property>                       -> ok
//   rename <id> <title>                         -> ok
//   move <id> <x> <y>                           -> ok
//   destroy <id>                                -> ok
//   listen <id>                                 -> ok
//   keys <id>                                   -> keys <presses> <releases>
//   grab <id>                                   -> ok
//   grabkey <key code>                          -> ok
//   map <id>                                    -> ok
//   withdraw <id>                               -> ok
//   set32 <id> <property> <type> <item>...      -> ok
//   fork                                        -> child <pid>
//   child <command>                             -> the child's answer
//   disconnect                                  -> ok
//
// The flags of open add up: 1 names the process in _NET_WM_PID, 2 fixes the window's size
// (WM_NORMAL_HINTS), 4 gives the window an icon (_NET_WM_ICON: 1x1 and 3x2, see
// X11TestClient::WindowOptions), 8 leaves the window unmapped, 16 makes it override-redirect (a
// window the window manager leaves alone, as a bar of its own), 32 with 16 makes it cover the
// whole screen (as a notification's or a screen locker's). reserve takes a window number
// of the client's without making a window, and openas opens a window under a number of the
// client's that no window has now (a reserved one, or one of a destroyed window). text sets an
// 8-bit property of the type to the bytes given in hexadecimal (none for "-"), unset deletes a
// property; both name atoms. listen selects a window's key events, which the client only
// counts (keys answers how many reached the window so far); grab takes the keyboard for the
// window; grabkey grabs the key with any modifiers on the root window (a passive grab, as a
// desktop's shortcut of a bare modifier makes), so that its press takes the keyboard until its
// release. map maps a window opened unmapped, withdraw withdraws a mapped one as a program
// minimised to a tray does (it unmaps it and tells the window manager so). set32 sets a 32-bit
// property of the type to the items, each a decimal number or the name of an atom. fork starts
// another client of this program as a child process of this one (as a launcher starts the
// program it launches), and child hands it one command and answers its answer; the child ends
// when this client does, which waits for it. disconnect closes the client's connection to the
// display, its windows going with it, as a launcher does once its splash has gone; from then
// on only fork and child work. Anything else answers "error ...". Windows the window manager
// asks to close (WM_DELETE_WINDOW) are destroyed. The client ends when its input ends.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

xcb_connection_t* connection = nullptr;  // the one connection of this small program
xcb_screen_t* screen = nullptr;

xcb_atom_t intern(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    if (!reply) std::exit(2);
    xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

struct Atoms {
    xcb_atom_t utf8String, netWmName, netWmPid, netWmIcon, wmProtocols, wmDeleteWindow;
} atoms;

// Key events that reached each listening window: presses and releases. Only counted.
std::map<xcb_window_t, std::pair<unsigned, unsigned>> keyCounts;

void handleEvents();

// The client that fork started: its process, the pipe to its input and its output.
struct Child {
    pid_t pid = -1;
    int input = -1;
    int output = -1;
    std::string pending;
} child;

void answer(const std::string& line) {
    std::string text = line + "\n";
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(1, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) std::exit(3);
        written += static_cast<std::size_t>(n);
    }
}

// Everything sent so far has been processed by the server once this returns.
bool sync() {
    xcb_generic_error_t* error = nullptr;
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), &error);
    std::free(reply);
    std::free(error);
    return reply != nullptr;
}

void setText(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, const std::string& text) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, 8,
                        static_cast<std::uint32_t>(text.size()), text.data());
}

void setTitle(xcb_window_t window, const std::string& title) {
    setText(window, atoms.netWmName, atoms.utf8String, title);
    setText(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, title);
}

std::string rest(std::istringstream& in) {
    std::string text;
    std::getline(in >> std::ws, text);
    return text;
}

std::string open(std::istringstream& in, xcb_window_t window) {
    std::string instance, className;
    unsigned flags = 0;
    if (!(in >> instance >> className >> flags)) return "error: open needs arguments";
    std::string title = rest(in);

    const bool overrideRedirect = (flags & 16) != 0;
    const bool coversScreen = overrideRedirect && (flags & 32) != 0;
    const std::uint32_t values[] = {screen->white_pixel, overrideRedirect ? 1u : 0u,
                                    XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root,
                      coversScreen ? 0 : 100, coversScreen ? 0 : 100,
                      coversScreen ? screen->width_in_pixels : 320,
                      coversScreen ? screen->height_in_pixels : 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    setTitle(window, title);
    std::string wmClass = instance + '\0' + className + '\0';
    setText(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, wmClass);
    if (flags & 2) {
        // WM_SIZE_HINTS: flags (program-specified minimum and maximum size), four unused
        // fields, then the minimum and maximum sizes.
        std::uint32_t hints[18] = {16 | 32, 0, 0, 0, 0, 320, 200, 320, 200};
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    }
    if (flags & 1) {
        std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms.netWmPid,
                            XCB_ATOM_CARDINAL, 32, 1, &pid);
    }
    if (flags & 4) {
        // Width, height and pixels (0xAARRGGBB, rows from the top) of each size.
        const std::uint32_t icon[] = {
            1, 1, 0xFF0000FF,                                                              // 1x1
            3, 2, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF, 0x00000000, 0xFF123456,  // 3x2
        };
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms.netWmIcon,
                            XCB_ATOM_CARDINAL, 32, sizeof icon / sizeof icon[0], icon);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms.wmProtocols, XCB_ATOM_ATOM,
                        32, 1, &atoms.wmDeleteWindow);
    if (!(flags & 8)) xcb_map_window(connection, window);
    if (!sync()) return "error: connection lost";
    return "window " + std::to_string(window);
}

std::string setBytes(std::istringstream& in, xcb_window_t window) {
    std::string property, type, hex;
    if (!(in >> property >> type >> hex)) return "error: text needs a property, type and bytes";
    std::string bytes;
    for (std::size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    setText(window, intern(property.c_str()), intern(type.c_str()), bytes);
    return {};
}

std::string setWords(std::istringstream& in, xcb_window_t window) {
    std::string property, type, item;
    if (!(in >> property >> type)) return "error: set32 needs a property and a type";
    std::vector<std::uint32_t> items;
    while (in >> item) {
        const bool number = item.find_first_not_of("0123456789") == std::string::npos;
        items.push_back(number ? static_cast<std::uint32_t>(std::stoul(item))
                               : intern(item.c_str()));
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, intern(property.c_str()),
                        intern(type.c_str()), 32, static_cast<std::uint32_t>(items.size()),
                        items.data());
    return {};
}

std::string startChild() {
    if (child.pid > 0) return "error: a child runs already";
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0) return "error: pipe";
    if (::pipe2(fromChild, O_CLOEXEC) != 0) return "error: pipe";
    const pid_t pid = ::fork();
    if (pid < 0) return "error: fork";
    if (pid == 0) {
        ::dup2(toChild[0], 0);
        ::dup2(fromChild[1], 1);
        ::execl("/proc/self/exe", "quillary_x11_test_client", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    child = {pid, toChild[1], fromChild[0], {}};
    return "child " + std::to_string(pid);
}

// Hands the child one command line and returns its answer.
std::string toChild(const std::string& line) {
    if (child.pid <= 0) return "error: no child";
    const std::string text = line + "\n";
    if (::write(child.input, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        return "error: the child does not read";
    }
    for (;;) {
        if (std::size_t end = child.pending.find('\n'); end != std::string::npos) {
            std::string answer = child.pending.substr(0, end);
            child.pending.erase(0, end + 1);
            return answer;
        }
        char chunk[256];
        const ssize_t n = ::read(child.output, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return "error: the child ended";
        child.pending.append(chunk, static_cast<std::size_t>(n));
    }
}

std::string handle(const std::string& line) {
    std::istringstream in{line};
    std::string verb;
    in >> verb;
    if (verb == "hello") return "ready";
    if (verb == "fork") return startChild();
    if (verb == "child") return toChild(rest(in));
    if (!connection) return "error: disconnected";
    if (verb == "disconnect") {
        xcb_disconnect(connection);
        connection = nullptr;
        return "ok";
    }
    if (verb == "open") return open(in, xcb_generate_id(connection));
    if (verb == "reserve") return "window " + std::to_string(xcb_generate_id(connection));
    unsigned long id = 0;
    if (!(in >> id)) return "error: no window given";
    auto window = static_cast<xcb_window_t>(id);
    if (verb == "openas") return open(in, window);
    if (verb == "text") {
        if (std::string failed = setBytes(in, window); !failed.empty()) return failed;
    } else if (verb == "unset") {
        std::string property;
        if (!(in >> property)) return "error: unset needs a property";
        xcb_delete_property(connection, window, intern(property.c_str()));
    } else if (verb == "rename") {
        setTitle(window, rest(in));
    } else if (verb == "move") {
        std::int32_t x = 0, y = 0;
        if (!(in >> x >> y)) return "error: move needs a position";
        const std::uint32_t position[] = {static_cast<std::uint32_t>(x),
                                          static_cast<std::uint32_t>(y)};
        xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                             position);
    } else if (verb == "map") {
        xcb_map_window(connection, window);
    } else if (verb == "withdraw") {
        // ICCCM: the unmap, and a synthetic UnmapNotify to the root, which a window manager
        // needs for a window it has not reparented.
        xcb_unmap_window(connection, window);
        xcb_unmap_notify_event_t notice{};
        notice.response_type = XCB_UNMAP_NOTIFY;
        notice.event = screen->root;
        notice.window = window;
        xcb_send_event(connection, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&notice));
    } else if (verb == "set32") {
        if (std::string failed = setWords(in, window); !failed.empty()) return failed;
    } else if (verb == "destroy") {
        xcb_destroy_window(connection, window);
    } else if (verb == "listen") {
        const std::uint32_t mask =
            XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
        xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
        keyCounts[window];
    } else if (verb == "keys") {
        // Every event the server sent before this answer is counted.
        if (!sync()) return "error: connection lost";
        handleEvents();
        const auto& [presses, releases] = keyCounts[window];
        return "keys " + std::to_string(presses) + " " + std::to_string(releases);
    } else if (verb == "grabkey") {
        // The key code stands where the other commands' window does.
        const unsigned long code = id;
        if (code > 255) return "error: grabkey needs a key code";
        xcb_generic_error_t* error = xcb_request_check(
            connection, xcb_grab_key_checked(connection, 1, screen->root, XCB_MOD_MASK_ANY,
                                             static_cast<xcb_keycode_t>(code), XCB_GRAB_MODE_ASYNC,
                                             XCB_GRAB_MODE_ASYNC));
        std::free(error);
        if (error) return "error: the key is grabbed already";
    } else if (verb == "grab") {
        xcb_grab_keyboard_reply_t* reply =
            xcb_grab_keyboard_reply(connection,
                                    xcb_grab_keyboard(connection, 0, window, XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr);
        const int status = reply ? reply->status : -1;
        std::free(reply);
        if (status != XCB_GRAB_STATUS_SUCCESS)
            return "error: grab status " + std::to_string(status);
    } else {
        return "error: unknown command " + verb;
    }
    return sync() ? "ok" : "error: connection lost";
}

void handleEvents() {
    if (!connection) return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            if (auto counts = keyCounts.find(key->event); counts != keyCounts.end()) {
                ++(type == XCB_KEY_PRESS ? counts->second.first : counts->second.second);
            }
        }
        if (type == XCB_CLIENT_MESSAGE) {
            auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == atoms.wmProtocols &&
                message->data.data32[0] == atoms.wmDeleteWindow) {
                xcb_destroy_window(connection, message->window);
                xcb_flush(connection);
            }
        }
        std::free(event);
    }
}

}  // namespace

int main() {
    int screenNumber = 0;
    connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) return 1;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
    screen = screens.data;
    atoms = {intern("UTF8_STRING"),  intern("_NET_WM_NAME"), intern("_NET_WM_PID"),
             intern("_NET_WM_ICON"), intern("WM_PROTOCOLS"), intern("WM_DELETE_WINDOW")};

    std::string pending;
    for (;;) {
        pollfd descriptors[] = {{0, POLLIN, 0},
                                {connection ? xcb_get_file_descriptor(connection) : -1, POLLIN, 0}};
        handleEvents();
        if (::poll(descriptors, 2, -1) < 0 && errno != EINTR) return 1;
        if (connection && xcb_connection_has_error(connection)) return 1;
        if (descriptors[0].revents & (POLLIN | POLLHUP)) {
            char chunk[512];
            ssize_t n = ::read(0, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            pending.append(chunk, static_cast<std::size_t>(n));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                answer(handle(line));
            }
        }
    }
    if (connection) xcb_disconnect(connection);
    if (child.pid > 0) {
        // As a launcher does, this one ends with the program it started.
        ::close(child.input);
        while (::waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    return 0;
}
