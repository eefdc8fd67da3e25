/*
 * Reads window state from the X server: properties, process ids, window types, frame rectangles
 * and what the window manager supports. Property reads go through X11Windows::properties, which
 * answers from the shared property cache for windows the cache follows and sends the rest as one
 * pipelined batch through readProperties. Single-window helpers wrap that batch and turn a
 * vanished window into an X11Error of kind windowGone. The batch readers send every request before
 * taking any reply, and record vanished windows instead of failing. Process ids come from
 * _NET_WM_PID when WM_CLIENT_MACHINE names this machine, else from the X-Resource client id query.
 */
#include "platform/x11/X11Windows.h"

#include <sys/utsname.h>
#include <xcb/res.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <string_view>

#include "platform/x11/X11PropertyCache.h"
#include "platform/x11/XcbReply.h"

namespace platform {

// A reply of type XCB_NONE means the window has no such property. Otherwise the raw value bytes
// are copied whatever the format, and decoding is left to values32 and texts.
std::optional<X11Property> toProperty(const xcb_get_property_reply_t& reply) {
    if (reply.type == XCB_NONE) return std::nullopt;
    X11Property property;
    property.type = reply.type;
    property.format = reply.format;
    const auto* begin = static_cast<const std::uint8_t*>(xcb_get_property_value(&reply));
    auto length = static_cast<std::size_t>(xcb_get_property_value_length(&reply));
    property.data.assign(begin, begin + length);
    return property;
}

namespace {

// Enough for any title, list of atoms or of windows a window carries.
constexpr std::uint32_t textWords = 1u << 16;
// Enough for a host name (at most 255 bytes) and for the types a window lists.
constexpr std::uint32_t hostNameWords = 64;
constexpr std::uint32_t windowTypeWords = 32;

xcb_get_property_cookie_t requestProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom,
                                          xcb_atom_t type, std::uint32_t maxWords) {
    // Delete is off and the offset is zero. maxWords counts 32-bit units, so the server returns at
    // most maxWords*4 bytes and reports any remainder in bytes_after.
    return xcb_get_property(c, 0, window, atom, type, 0, maxWords);
}

// A property of the wanted type; one of another type counts as absent.
std::optional<X11Property> takeProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie,
                                        xcb_atom_t type) {
    // Failures reach the caller as X11Error thrown from takeReply, as the callers' windowGone
    // checks rely on.
    auto reply = takeReply(c, xcb_get_property_reply, cookie);
    if (type != XCB_ATOM_ANY && reply->type != type) return std::nullopt;
    return toProperty(*reply);
}

// Callers compare the error's kind with windowGone to tell a vanished window from other failures.
X11Error windowGone() {
    return X11Error(X11Error::Kind::windowGone, "the window no longer exists");
}

// What the cache remembers of a property, read as the request asks.
X11PropertyRead asRead(const X11PropertyCache::Remembered& known,
                       const X11PropertyRequest& request) {
    // Cut to the size the request allows, so cached answers match a direct read. Example: maxWords
    // 1 with 8 bytes cached gives 4 bytes and complete false.
    X11PropertyRead read;
    if (!known.value || (request.type != XCB_ATOM_ANY && known.value->type != request.type)) {
        return read;
    }
    read.value = *known.value;
    const auto wanted = static_cast<std::size_t>(request.maxWords) * 4;
    read.complete = known.complete && read.value->data.size() <= wanted;
    if (read.value->data.size() > wanted) read.value->data.resize(wanted);
    return read;
}

std::optional<pid_t> pidFrom(const std::optional<X11Property>& property) {
    if (!property) return std::nullopt;
    std::vector<std::uint32_t> values = property->values32();
    // A zero first word is treated as no process id, not as process 0.
    if (values.empty() || values[0] == 0) return std::nullopt;
    return static_cast<pid_t>(values[0]);
}

// This machine's name as its programs give it in WM_CLIENT_MACHINE: the node name, which
// gethostname also returns. Empty when it cannot be told.
std::string thisMachine() {
    struct utsname names {};
    if (::uname(&names) != 0) return {};
    return names.nodename;
}

// Whether two host names name one machine: host names ignore case, and a name without a
// domain is the first label of the fully qualified one (EWMH asks for the fully qualified
// name where _NET_WM_PID is set, while a machine's node name is often the short one).
bool sameHost(std::string_view a, std::string_view b) {
    // Compares byte by byte after tolower, so "Box" and "box" are equal.
    const auto equal = [](std::string_view x, std::string_view y) {
        return x.size() == y.size() &&
               std::equal(x.begin(), x.end(), y.begin(), [](char p, char q) {
                   return std::tolower(static_cast<unsigned char>(p)) ==
                          std::tolower(static_cast<unsigned char>(q));
               });
    };
    if (equal(a, b)) return true;
    const bool aShort = a.find('.') == std::string_view::npos;
    const bool bShort = b.find('.') == std::string_view::npos;
    // Two short names or two qualified names that differ name different machines. Only a short
    // name against a qualified one is compared by first label: "box" matches "box.lan".
    if (aShort == bShort) return false;
    const std::string_view full = aShort ? b : a;
    return equal(aShort ? a : b, full.substr(0, full.find('.')));
}

// Whether the window's _NET_WM_PID is the number of a process of this machine: it numbers one
// of the machine its client runs on, which WM_CLIENT_MACHINE names. Only this machine's own
// name counts as this machine: another of its names may be any machine's ("localhost"), and a
// client of this machine that gave one is found by its connection all the same. A window that
// names no machine is taken at its word.
bool runsHere(const X11PropertyRead& clientMachine, const std::string& here,
              X11TextDecoder& decoder) {
    // A window without WM_CLIENT_MACHINE counts as local. A machine name cut short by
    // hostNameWords, or an unknown local name, does not.
    if (!clientMachine.value) return true;
    return clientMachine.complete && !here.empty() &&
           sameHost(clientMachine.value->text(decoder), here);
}

xcb_res_query_client_ids_cookie_t requestClientPid(xcb_connection_t* c, xcb_window_t window) {
    // Naming the window as the client asks the server for the process of whichever client created
    // that resource.
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    return xcb_res_query_client_ids(c, 1, &spec);
}

// The process of each client the reply names, in its order.
std::vector<pid_t> clientPids(xcb_connection_t* c, xcb_res_query_client_ids_cookie_t cookie) {
    auto reply = takeReply(c, xcb_res_query_client_ids_reply, cookie);
    std::vector<pid_t> pids;
    for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem > 0;
         xcb_res_client_id_value_next(&ids)) {
        // Entries that carry no process id, or carry it with no value, are skipped. Zero is never
        // added.
        if (!(ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)) continue;
        if (xcb_res_client_id_value_value_length(ids.data) < 1) continue;
        std::uint32_t pid = *xcb_res_client_id_value_value(ids.data);
        if (pid != 0) pids.push_back(static_cast<pid_t>(pid));
    }
    return pids;
}

std::optional<pid_t> takeClientPid(xcb_connection_t* c, xcb_res_query_client_ids_cookie_t cookie) {
    const std::vector<pid_t> pids = clientPids(c, cookie);
    // Only the first process the reply names is used.
    if (pids.empty()) return std::nullopt;
    return pids.front();
}

// Runs every step, even after one has failed, and then rethrows the first failure: each
// pipelined request's reply must be taken, or xcb keeps it for the connection's lifetime.
template <class... Steps>
void takeAll(Steps&&... steps) {
    // The fold expression runs the steps left to right. Only the first exception is kept, and it
    // is rethrown after the last step.
    std::exception_ptr failure;
    auto run = [&failure](auto& step) {
        try {
            step();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    };
    (run(steps), ...);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

// Every request is sent before any reply is taken, so n reads cost one round trip. A vanished
// window is marked gone, and the first other error is rethrown only after every reply has been
// taken.
std::vector<X11PropertyRead> readProperties(X11Connection& connection,
                                            const std::vector<X11PropertyRequest>& requests) {
    xcb_connection_t* c = connection.xcb();
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(requests.size());
    for (const X11PropertyRequest& request : requests) {
        cookies.push_back(
            requestProperty(c, request.window, request.atom, request.type, request.maxWords));
    }
    std::vector<X11PropertyRead> reads(requests.size());
    std::exception_ptr failure;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        try {
            auto reply = takeReply(c, xcb_get_property_reply, cookies[i]);
            // Completeness is recorded even when the type does not match, and in that case value
            // stays empty.
            reads[i].complete = reply->bytes_after == 0;
            if (requests[i].type == XCB_ATOM_ANY || reply->type == requests[i].type) {
                reads[i].value = toProperty(*reply);
            }
        } catch (const X11Error& error) {
            if (error.kind() == X11Error::Kind::windowGone) {
                reads[i].gone = true;
            } else if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    if (failure) std::rethrow_exception(failure);
    return reads;
}

std::vector<std::uint32_t> X11Property::values32() const {
    // Only format 32 carries words. Trailing bytes short of a whole word are dropped, so 10 bytes
    // give 2 words.
    if (format != 32) return {};
    std::vector<std::uint32_t> values(data.size() / 4);
    if (!values.empty()) std::memcpy(values.data(), data.data(), values.size() * 4);
    return values;
}

std::vector<std::string> X11Property::texts(X11TextDecoder& decoder) const {
    // Decoding by type and format is left wholly to the connection's decoder.
    return decoder.texts(type, format, data);
}

std::string X11Property::text(X11TextDecoder& decoder) const {
    std::vector<std::string> items = texts(decoder);
    return items.empty() ? std::string() : std::move(items.front());
}

std::vector<X11PropertyRead> X11Windows::properties(
    const std::vector<X11PropertyRequest>& requests) {
    std::vector<X11PropertyRead> reads(requests.size());
    // What the cache cannot answer, the server does, all at once.
    std::vector<X11PropertyRequest> unanswered;
    std::vector<std::size_t> places;
    // fetch is given the whole batch first so the cache can load what it follows before the
    // lookups below.
    if (cache_) cache_->fetch(requests);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const X11PropertyRequest& request = requests[i];
        // Windows the cache does not follow, and properties it cannot answer (a null result), go
        // to the server. places records where each answer belongs. Example: cache answers request
        // 1 of 3, so unanswered holds requests 0 and 2, and places is {0, 2}.
        if (cache_ && cache_->follows(request.window)) {
            try {
                if (const auto* known =
                        cache_->remembered(request.window, request.atom, request.maxWords)) {
                    reads[i] = asRead(*known, request);
                    continue;
                }
            } catch (const X11Error& error) {
                if (error.kind() != X11Error::Kind::windowGone) throw;
                reads[i].gone = true;
                continue;
            }
        }
        unanswered.push_back(request);
        places.push_back(i);
    }
    std::vector<X11PropertyRead> answers = readProperties(connection_, unanswered);
    for (std::size_t i = 0; i < answers.size(); ++i) reads[places[i]] = std::move(answers[i]);
    return reads;
}

std::optional<X11Property> X11Windows::property(xcb_window_t window, xcb_atom_t atom,
                                                xcb_atom_t type, std::uint32_t maxWords) {
    // Unlike the batch readers, this turns a vanished window into an exception rather than a flag.
    X11PropertyRead read = properties({{window, atom, type, maxWords}}).front();
    if (read.gone) throw windowGone();
    return std::move(read.value);
}

// Does nothing without a cache. Any type and textWords are fetched so that later typed, shorter
// reads can be answered by asRead trimming and filtering.
void X11Windows::prefetch(const std::vector<std::pair<xcb_window_t, xcb_atom_t>>& properties) {
    if (!cache_) return;
    std::vector<X11PropertyRequest> requests;
    requests.reserve(properties.size());
    for (const auto& [window, atom] : properties) {
        requests.push_back({window, atom, XCB_ATOM_ANY, textWords});
    }
    cache_->fetch(requests);
}

void X11Windows::ensureExists(xcb_window_t window) {
    xcb_connection_t* c = connection_.xcb();
    // Throws through takeReply when the window is missing. The reply itself is discarded.
    takeReply(c, xcb_get_window_attributes_reply, xcb_get_window_attributes(c, window));
}

std::vector<xcb_window_t> X11Windows::clientList() {
    // Without a _NET_CLIENT_LIST on the root, the list is empty.
    auto list = property(connection_.root(), connection_.ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW);
    return list ? list->values32() : std::vector<xcb_window_t>{};
}

std::vector<xcb_window_t> X11Windows::clientListStacking() {
    auto list = property(connection_.root(), connection_.ewmh()->_NET_CLIENT_LIST_STACKING,
                         XCB_ATOM_WINDOW);
    return list ? list->values32() : std::vector<xcb_window_t>{};
}

xcb_window_t X11Windows::activeWindow() {
    auto active =
        property(connection_.root(), connection_.ewmh()->_NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 1);
    if (!active) return XCB_NONE;
    auto values = active->values32();
    return values.empty() ? XCB_NONE : values[0];
}

// Gives the window manager's check window only while a window manager is live. Both the root's
// announcement and the window's own property must name the same window.
std::optional<xcb_window_t> X11Windows::windowManagerCheckWindow() {
    xcb_atom_t check = connection_.ewmh()->_NET_SUPPORTING_WM_CHECK;
    auto announced = property(connection_.root(), check, XCB_ATOM_WINDOW, 1);
    if (!announced || announced->values32().empty()) return std::nullopt;
    xcb_window_t window = announced->values32()[0];
    try {
        // A window manager that crashed leaves its announcement behind on the root; the
        // window it names is then gone or no longer names itself.
        auto own = property(window, check, XCB_ATOM_WINDOW, 1);
        if (!own || own->values32().empty() || own->values32()[0] != window) return std::nullopt;
    } catch (const X11Error& error) {
        if (error.kind() == X11Error::Kind::windowGone) return std::nullopt;
        throw;
    }
    return window;
}

std::optional<pid_t> X11Windows::pid(xcb_window_t window) {
    std::vector<xcb_window_t> gone;
    // The gone list tells a vanished window apart from one whose process is simply unknown.
    std::optional<pid_t> pid = pids({window}, &gone).front();
    if (!gone.empty()) throw windowGone();
    return pid;
}

std::vector<std::optional<pid_t>> X11Windows::pids(const std::vector<xcb_window_t>& windows,
                                                   std::vector<xcb_window_t>* goneWindows) {
    // Each window takes two consecutive requests. Example: windows [w0, w1] give [pid w0, machine
    // w0, pid w1, machine w1], so w1's machine is read at index 1*2+1 = 3.
    enum { pidProperty, machineProperty, perWindow };
    std::vector<X11PropertyRequest> requests;
    requests.reserve(windows.size() * perWindow);
    for (xcb_window_t window : windows) {
        requests.push_back({window, connection_.ewmh()->_NET_WM_PID, XCB_ATOM_CARDINAL, 1});
        requests.push_back({window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_ANY, hostNameWords});
    }
    const std::vector<X11PropertyRead> reads = properties(requests);
    // Read once per batch, not once per window.
    const std::string here = thisMachine();
    std::vector<std::optional<pid_t>> pids(windows.size());
    std::vector<bool> gone(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const X11PropertyRead& pid = reads[i * perWindow + pidProperty];
        const X11PropertyRead& machine = reads[i * perWindow + machineProperty];
        gone[i] = pid.gone || machine.gone;
        if (gone[i] && goneWindows) goneWindows->push_back(windows[i]);
        // A _NET_WM_PID is kept only when the client runs on this machine. Otherwise the number
        // would name a process elsewhere.
        if (runsHere(machine, here, connection_.textDecoder())) pids[i] = pidFrom(pid.value);
    }
    // Else the process of the client's connection, where it is one of this machine's.
    if (!connection_.hasResourceExtension()) return pids;
    xcb_connection_t* c = connection_.xcb();
    std::vector<std::pair<std::size_t, xcb_res_query_client_ids_cookie_t>> lookups;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        // Queries are sent only for windows still lacking a pid and not gone, and all are sent
        // before any reply is taken.
        if (!pids[i] && !gone[i]) lookups.emplace_back(i, requestClientPid(c, windows[i]));
    }
    for (auto& [index, cookie] : lookups) {
        try {
            pids[index] = takeClientPid(c, cookie);
        } catch (const X11Error& error) {
            // A vanished window or a protocol error leaves that window's pid empty. Any other
            // error stops the batch.
            if (error.kind() != X11Error::Kind::windowGone &&
                error.kind() != X11Error::Kind::protocol) {
                throw;
            }
        }
    }
    return pids;
}

std::vector<std::optional<X11WindowType>> X11Windows::windowTypes(
    const std::vector<xcb_window_t>& windows, std::vector<xcb_window_t>* goneWindows) {
    std::vector<X11PropertyRequest> requests;
    requests.reserve(windows.size());
    for (xcb_window_t window : windows) {
        requests.push_back(
            {window, connection_.ewmh()->_NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, windowTypeWords});
    }
    const std::vector<X11PropertyRead> reads = properties(requests);
    std::vector<std::optional<X11WindowType>> types(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (reads[i].gone && goneWindows) goneWindows->push_back(windows[i]);
        // A property that is not of type ATOM has no value here, so its window's type stays empty.
        if (reads[i].value)
            types[i] = windowTypeIn(reads[i].value->values32(), *connection_.ewmh());
    }
    return types;
}

std::optional<std::vector<pid_t>> X11Windows::connectedProcesses() {
    // No extension gives nullopt, which is distinct from an empty list of processes.
    if (!connection_.hasResourceExtension()) return std::nullopt;
    // No client named: every client of the server is.
    xcb_res_client_id_spec_t every{0, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    xcb_connection_t* c = connection_.xcb();
    std::vector<pid_t> pids = clientPids(c, xcb_res_query_client_ids(c, 1, &every));
    // Sorted and deduplicated, because a process with several connections appears once per
    // connection.
    std::sort(pids.begin(), pids.end());
    pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
    return pids;
}

std::optional<std::string> X11Windows::title(xcb_window_t window) {
    const xcb_atom_t utf8 = connection_.ewmh()->UTF8_STRING;
    const std::vector<X11PropertyRead> names =
        properties({{window, connection_.ewmh()->_NET_WM_NAME, utf8, textWords},
                    {window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, textWords}});
    for (const X11PropertyRead& name : names) {
        // A vanished window throws even if one of the names had already been read.
        if (name.gone) throw windowGone();
    }
    // The UTF-8 _NET_WM_NAME is preferred. WM_NAME of any type is used only when it is absent.
    for (const X11PropertyRead& name : names) {
        if (name.value) return name.value->text(connection_.textDecoder());
    }
    return std::nullopt;
}

std::optional<std::vector<xcb_atom_t>> X11Windows::atoms(xcb_window_t window, xcb_atom_t property) {
    auto value = this->property(window, property, XCB_ATOM_ATOM);
    if (!value) return std::nullopt;
    return value->values32();
}

std::optional<std::uint32_t> X11Windows::wmState(xcb_window_t window) {
    xcb_atom_t wmState = connection_.atom("WM_STATE");
    // WM_STATE's property type is the WM_STATE atom itself. The first of its two words is the
    // state.
    auto value = property(window, wmState, wmState, 2);
    if (!value || value->values32().empty()) return std::nullopt;
    return value->values32()[0];
}

bool X11Windows::isMinimized(xcb_window_t window) {
    const xcb_atom_t hidden = connection_.ewmh()->_NET_WM_STATE_HIDDEN;
    // Some window managers mark every window of a desktop not shown iconic (ICCCM lets a
    // window manager do so for any window it unmaps); where the window manager marks
    // minimised windows hidden, that alone tells them.
    if (supports(hidden)) return hasState(window, hidden);
    // An iconic window on a desktop not shown is taken as merely unmapped by the desktop switch,
    // not as minimised.
    return wmState(window) == iconicState && !isOnOtherDesktop(window);
}

bool X11Windows::isOnOtherDesktop(xcb_window_t window) {
    xcb_ewmh_connection_t* e = connection_.ewmh();
    const std::vector<X11PropertyRead> read =
        properties({{window, e->_NET_WM_DESKTOP, XCB_ATOM_CARDINAL},
                    {connection_.root(), e->_NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL}});
    // Only the window's disappearance throws. A root without _NET_CURRENT_DESKTOP just yields
    // false.
    if (read[0].gone) throw windowGone();
    if (!read[0].value || !read[1].value) return false;
    const std::vector<std::uint32_t> desktop = read[0].value->values32();
    const std::vector<std::uint32_t> current = read[1].value->values32();
    // A sticky window (allDesktops) is never on another desktop.
    return !desktop.empty() && !current.empty() && desktop[0] != allDesktops &&
           desktop[0] != current[0];
}

std::vector<xcb_atom_t> X11Windows::supported() {
    // _NET_SUPPORTED is trusted only while windowManagerCheckWindow finds a live window manager,
    // so a list left behind by one that exited counts as empty.
    if (!windowManagerCheckWindow()) return {};
    auto list = property(connection_.root(), connection_.ewmh()->_NET_SUPPORTED, XCB_ATOM_ATOM,
                         textWords);
    return list ? list->values32() : std::vector<xcb_atom_t>{};
}

bool X11Windows::supports(xcb_atom_t atom) {
    // Each call rereads the list, through the cache when one is used.
    const std::vector<xcb_atom_t> atoms = supported();
    return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

bool X11Windows::takesDeleteRequests(xcb_window_t window) {
    auto protocols = atoms(window, connection_.ewmh()->WM_PROTOCOLS);
    // A window without WM_PROTOCOLS takes no delete requests.
    return protocols && std::find(protocols->begin(), protocols->end(),
                                  connection_.atom("WM_DELETE_WINDOW")) != protocols->end();
}

bool X11Windows::hasState(xcb_window_t window, xcb_atom_t state) {
    auto states = atoms(window, connection_.ewmh()->_NET_WM_STATE);
    return states && std::find(states->begin(), states->end(), state) != states->end();
}

bool X11Windows::isMaximized(xcb_window_t window) {
    auto states = atoms(window, connection_.ewmh()->_NET_WM_STATE);
    if (!states) return false;
    auto has = [&](xcb_atom_t state) {
        return std::find(states->begin(), states->end(), state) != states->end();
    };
    // Both axes are required. A window maximised on one axis only is reported as not maximised.
    return has(connection_.ewmh()->_NET_WM_STATE_MAXIMIZED_VERT) &&
           has(connection_.ewmh()->_NET_WM_STATE_MAXIMIZED_HORZ);
}

bool X11Windows::isManaged(xcb_window_t window) {
    // Managed here means listed in the root's _NET_CLIENT_LIST.
    std::vector<xcb_window_t> clients = clientList();
    return std::find(clients.begin(), clients.end(), window) != clients.end();
}

X11Rect X11Windows::frame(xcb_window_t window) {
    std::optional<X11Rect> found = frames({window}).front();
    // frames leaves an entry empty only for a vanished window, since other errors are rethrown, so
    // empty means gone.
    if (!found) throw windowGone();
    return *found;
}

std::vector<std::optional<X11Rect>> X11Windows::frames(const std::vector<xcb_window_t>& windows) {
    xcb_connection_t* c = connection_.xcb();
    struct Asked {
        xcb_translate_coordinates_cookie_t translated;
        xcb_get_geometry_cookie_t geometry;
        xcb_get_property_cookie_t extents;
    };
    std::vector<Asked> asked;
    asked.reserve(windows.size());
    for (xcb_window_t window : windows) {
        // Three requests per window, all sent before any reply is taken: the window's origin in
        // root coordinates, its size, and the frame extents the window manager set.
        asked.push_back({xcb_translate_coordinates(c, window, connection_.root(), 0, 0),
                         xcb_get_geometry(c, window),
                         requestProperty(c, window, connection_.ewmh()->_NET_FRAME_EXTENTS,
                                         XCB_ATOM_CARDINAL, 4)});
    }
    std::vector<std::optional<X11Rect>> found(windows.size());
    std::exception_ptr failure;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        XcbPtr<xcb_translate_coordinates_reply_t> origin;
        XcbPtr<xcb_get_geometry_reply_t> size;
        std::optional<X11Property> frameExtents;
        try {
            // takeAll takes all three replies even when one fails, so none is left queued in xcb.
            takeAll([&] { origin = takeReply(c, xcb_translate_coordinates_reply, asked[i].translated); },
                    [&] { size = takeReply(c, xcb_get_geometry_reply, asked[i].geometry); },
                    [&] { frameExtents = takeProperty(c, asked[i].extents, XCB_ATOM_CARDINAL); });
        } catch (const X11Error& error) {
            // Every reply is taken before another failure is passed on.
            if (error.kind() != X11Error::Kind::windowGone && !failure) {
                failure = std::current_exception();
            }
            // A vanished window keeps an empty entry and the batch goes on. Other failures are
            // rethrown after the loop.
            continue;
        }
        std::vector<std::uint32_t> extentValues;
        if (frameExtents) extentValues = frameExtents->values32();
        found[i] = outerFrame(origin->dst_x, origin->dst_y, size->width, size->height, extentValues);
    }
    if (failure) std::rethrow_exception(failure);
    return found;
}

X11Rect outerFrame(std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height,
                   const std::vector<std::uint32_t>& extents) {
    // The extents come from another client and may say anything; a frame edge cannot lie
    // further than the X coordinate space reaches, so each is clamped to that. The sums then
    // fit their types whatever was said.
    constexpr std::uint32_t largestExtent = 0x7FFF;
    // Fewer than four extent values count as no frame.
    std::uint32_t left = 0, right = 0, top = 0, bottom = 0;
    if (extents.size() >= 4) {
        left = std::min(extents[0], largestExtent);
        right = std::min(extents[1], largestExtent);
        top = std::min(extents[2], largestExtent);
        bottom = std::min(extents[3], largestExtent);
    }
    // Example: x 100, y 50, 800 by 600 with extents [2, 2, 30, 2] gives x 98, y 20, width 804,
    // height 632.
    return X11Rect{x - static_cast<std::int32_t>(left), y - static_cast<std::int32_t>(top),
                   width + left + right, height + top + bottom};
}

}  // namespace platform
