/*
 * Keeps a connection of its own to the X server that watches the root's children being created,
 * mapped, configured, drawn into and destroyed, and hands those events out one at a time in the
 * server's order. readAvailable drains whatever xcb has buffered into a queue, stamping each event
 * on CLOCK_MONOTONIC as it is taken. waitFor takes events from the front of that queue, applies
 * each and tests it against the caller's match. When the queue is empty, waitFor polls the
 * connection's descriptor until its deadline. apply keeps the size table and, for each root child
 * created, asks for a damage object, and for a window a manager may reparent, asks for its
 * structure events. Windows already present are taken in once at construction as if just created.
 */
#include "EventWatch.h"

#include <poll.h>
#include <time.h>
#include <xcb/damage.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace quillary::bench {

std::int64_t monotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds are widened to 64 bits before the multiply: 3 s and 5 ns give 3'000'000'005.
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

EventWatch::EventWatch(const std::string& display) {
    connection_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        throw std::runtime_error("no X display");
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection_, &xcb_damage_id);
    if (!damage || !damage->present) {
        xcb_disconnect(connection_);
        throw std::runtime_error("the X server has no Damage extension");
    }
    // Damage event numbers start at a base the server assigns, so DamageNotify is that base plus
    // its offset; readAvailable compares each event's type against this.
    damageNotify_ = damage->first_event + XCB_DAMAGE_NOTIFY;
    // The Damage version is negotiated before any damage object is made; the reply itself is not
    // looked at.
    std::free(xcb_damage_query_version_reply(
        connection_,
        xcb_damage_query_version(connection_, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
        nullptr));
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    watchExisting();
    // A round trip: once its reply is back, the server has handled the root's selection and the
    // damage objects made above, so nothing drawn or mapped after the constructor returns is
    // missed.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void EventWatch::watchExisting() {
    // A window manager makes its own popups as it starts, before anyone could watch for them.
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree{
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr), &std::free};
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry{
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, children[i]),
                                   nullptr),
            &std::free};
        if (!geometry) continue;  // gone meanwhile
        // Each existing child is treated as a fresh root child that is created but not managed, so
        // it gets a damage object but no StructureNotify selection.
        apply(Read{.event = {.type = XCB_CREATE_NOTIFY, .window = children[i]},
                   .size = Size{geometry->width, geometry->height},
                   .created = true});
    }
}

EventWatch::~EventWatch() { xcb_disconnect(connection_); }

void EventWatch::readAvailable() {
    while (xcb_generic_event_t* raw = xcb_poll_for_event(connection_)) {
        Read read;
        read.event.readAt = monotonicNanoseconds();
        // The top bit marks events another client sent with SendEvent; masking it lets those match
        // the same types.
        read.event.type = raw->response_type & 0x7f;
        // The Damage type is only known at run time, so it is turned into the fixed drawing value
        // before the switch looks at it.
        if (read.event.type == damageNotify_) {
            read.event.type = drawing;
            read.event.window = reinterpret_cast<xcb_damage_notify_event_t*>(raw)->drawable;
        }
        switch (read.event.type) {
            case XCB_MAP_NOTIFY:
                read.event.window = reinterpret_cast<xcb_map_notify_event_t*>(raw)->window;
                break;
            case XCB_UNMAP_NOTIFY:
                read.event.window = reinterpret_cast<xcb_unmap_notify_event_t*>(raw)->window;
                break;
            case XCB_DESTROY_NOTIFY:
                read.event.window = reinterpret_cast<xcb_destroy_notify_event_t*>(raw)->window;
                break;
            case XCB_CONFIGURE_NOTIFY: {
                const auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(raw);
                read.event.window = configure->window;
                read.size = Size{configure->width, configure->height};
                break;
            }
            case XCB_CREATE_NOTIFY: {
                const auto* create = reinterpret_cast<xcb_create_notify_event_t*>(raw);
                read.event.window = create->window;
                read.size = Size{create->width, create->height};
                // Only children of the root count as created; a window made inside another gets no
                // damage object.
                read.created = create->parent == root_;
                // An override-redirect window is never reparented, so its events already come
                // through the root's SubstructureNotify.
                read.managed = read.created && !create->override_redirect;
                break;
            }
            default:
                break;  // errors of selections on windows gone meanwhile, and the like
        }
        std::free(raw);
        if (read.event.window != XCB_NONE) pending_.push_back(read);
    }
}

void EventWatch::apply(const Read& read) {
    // A DestroyNotify carries no size, so the line after removes the entry; a ConfigureNotify
    // overwrites the earlier size.
    if (read.size) sizes_[read.event.window] = *read.size;
    if (read.event.type == XCB_DESTROY_NOTIFY) sizes_.erase(read.event.window);
    if (read.created) {
        // Freed by the server with the window.
        xcb_damage_create(connection_, xcb_generate_id(connection_), read.event.window,
                          XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    }
    if (read.managed) {
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, read.event.window, XCB_CW_EVENT_MASK, &mask);
    }
    // Flushed so the damage object and the selection reach the server before the caller waits for
    // drawing into the window, rather than sitting in xcb's buffer.
    if (read.created) xcb_flush(connection_);
}

std::optional<EventWatch::Event> EventWatch::waitFor(const std::function<bool(const Event&)>& match,
                                                     std::chrono::milliseconds patience) {
    const std::int64_t deadline =
        monotonicNanoseconds() + std::chrono::nanoseconds(patience).count();
    for (;;) {
        // Read before each event is looked at: a match may ask the server, and what
        // arrives meanwhile is stamped when it arrives, not when that is done.
        readAvailable();
        if (!pending_.empty()) {
            const Read read = pending_.front();
            pending_.pop_front();
            apply(read);
            // Events before the match are applied and then dropped, not kept.
            if (match(read.event)) return read.event;
            continue;
        }
        const std::int64_t left = deadline - monotonicNanoseconds();
        if (left <= 0 || xcb_connection_has_error(connection_)) return std::nullopt;
        pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
        // One millisecond is added so a sub-millisecond remainder does not become a zero timeout
        // that spins: 1.5 ms left gives 2.
        const int ready = ::poll(&descriptor, 1, static_cast<int>(left / 1'000'000 + 1));
        // An interrupted poll just loops; any other failure ends the wait as if the patience ran
        // out.
        if (ready < 0 && errno != EINTR) return std::nullopt;
    }
}

void EventWatch::discardPending() {
    // The round trip puts every event the server sent before it into xcb's buffer before
    // everything is read and dropped.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    readAvailable();
    while (!pending_.empty()) {
        // Dropped events are still applied, so sizes, damage objects and selections stay right.
        apply(pending_.front());
        pending_.pop_front();
    }
}

std::optional<EventWatch::Size> EventWatch::size(xcb_window_t window) const {
    auto found = sizes_.find(window);
    if (found == sizes_.end()) return std::nullopt;
    return found->second;
}

}  // namespace quillary::bench
