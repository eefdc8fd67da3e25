#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class Accessibility;

// A reference to one element of some application's user interface, as a backend hands
// it out: the backend it came from and the backend's own number for the element. The
// reference does not keep the backend alive; once the backend is gone every operation
// on the element answers "invalid element".
class AXElementRef {
public:
    AXElementRef(const std::shared_ptr<Accessibility>& backend, std::uint64_t id);

    // The backend that answers for this element, or, when it is gone, a stand-in that
    // answers every operation with AXError::invalidUIElement.
    std::shared_ptr<Accessibility> backend() const;
    std::uint64_t id() const { return id_; }

    // The backend's own text for the element; nothing relies on its form.
    std::string description() const;

    // Equal when they name the same element of the same backend.
    friend bool operator==(const AXElementRef& a, const AXElementRef& b) {
        return a.id_ == b.id_ && !a.backend_.owner_before(b.backend_) &&
               !b.backend_.owner_before(a.backend_);
    }
    std::size_t hash() const;

private:
    std::weak_ptr<Accessibility> backend_;
    // Only for hashing: equal references share the backend, so they share this address.
    const Accessibility* identity_;
    std::uint64_t id_;
};

}  // namespace platform

template <>
struct std::hash<platform::AXElementRef> {
    std::size_t operator()(const platform::AXElementRef& ref) const noexcept { return ref.hash(); }
};
