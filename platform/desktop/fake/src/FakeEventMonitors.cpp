#include "platform/desktop/fake/FakeEventMonitors.h"

#include <algorithm>
#include <utility>

namespace platform {

std::optional<Event> FakeEventMonitors::post(const Event& event, Target target) {
    const bool global = target == Target::otherApplication;
    // Handlers may install and remove monitors; this delivery keeps to those present now.
    const auto snapshot = monitors_;
    std::optional<Event> current = event;
    for (const auto& monitor : snapshot) {
        if (!(monitor->mask & eventMask(event.type)) || !isInstalled(monitor->token)) continue;
        if (global) {
            if (auto* handler = std::get_if<GlobalHandler>(&monitor->handler)) (*handler)(event);
        } else if (auto* handler = std::get_if<LocalHandler>(&monitor->handler)) {
            current = (*handler)(*current);
            if (!current) break;
        }
    }
    return global ? std::optional<Event>{event} : current;
}

void FakeEventMonitors::movePointer(CGPoint location, Target target) {
    location_ = location;
    post(Event{.type = EventType::mouseMoved}, target);
}

std::size_t FakeEventMonitors::installedCount(EventMask mask, bool global) const {
    return static_cast<std::size_t>(
        std::count_if(monitors_.begin(), monitors_.end(), [&](const auto& monitor) {
            return monitor->mask == mask &&
                   std::holds_alternative<GlobalHandler>(monitor->handler) == global;
        }));
}

std::optional<EventMonitorToken> FakeEventMonitors::addGlobalMonitor(EventMask mask,
                                                                     GlobalHandler handler) {
    return add(mask, std::move(handler));
}

std::optional<EventMonitorToken> FakeEventMonitors::addLocalMonitor(EventMask mask,
                                                                    LocalHandler handler) {
    return add(mask, std::move(handler));
}

std::optional<EventMonitorToken> FakeEventMonitors::add(
    EventMask mask, std::variant<GlobalHandler, LocalHandler> handler) {
    if (failures_ > 0) {
        --failures_;
        return std::nullopt;
    }
    ++installations_;
    EventMonitorToken token{nextId_++};
    monitors_.push_back(std::make_shared<Monitor>(Monitor{token, mask, std::move(handler)}));
    return token;
}

void FakeEventMonitors::removeMonitor(EventMonitorToken token) {
    std::erase_if(monitors_, [&](const auto& monitor) { return monitor->token == token; });
}

bool FakeEventMonitors::isInstalled(EventMonitorToken token) const {
    return std::any_of(monitors_.begin(), monitors_.end(),
                       [&](const auto& monitor) { return monitor->token == token; });
}

Pointer::Place FakeEventMonitors::place() const {
    Place place{location_, std::nullopt};
    for (const CGRect& area : workAreas_) {
        if (location_.x >= area.minX() && location_.x < area.maxX() && location_.y >= area.minY() &&
            location_.y < area.maxY()) {
            place.workArea = area;
            break;
        }
    }
    if (nextWorkAreas_) {
        workAreas_ = *std::exchange(nextWorkAreas_, std::nullopt);
        placeChanged_.emit();
    }
    return place;
}

}  // namespace platform
