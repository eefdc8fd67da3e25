#pragma once

#include <concepts>
#include <functional>
#include <utility>

#include "platform/values/Cancellable.h"
#include "platform/values/Signal.h"

namespace quillary {

// A property of an observable object: views read it and observe it to hear of changes. Each
// write says whether it announces always or only a change. Main thread only, like the objects
// that hold it; observers are called synchronously after the value is stored.
template <class T>
class Observed {
public:
    Observed() = default;
    explicit Observed(T initial) : value_(std::move(initial)) {}
    Observed(const Observed&) = delete;
    Observed& operator=(const Observed&) = delete;

    const T& get() const { return value_; }

    // Stores the value and announces a change, equal or not.
    void set(T value) {
        value_ = std::move(value);
        changed_.emit();
    }
    // Stores the value and announces a change only when it differs from the stored one.
    void setIfChanged(T value) requires std::equality_comparable<T> {
        if (value_ == value) return;
        set(std::move(value));
    }
    // Changes the value in place and announces a change.
    template <class Change>
    void modify(Change&& change) {
        std::forward<Change>(change)(value_);
        changed_.emit();
    }

    [[nodiscard]] platform::Cancellable observe(std::function<void()> observer) const {
        return changed_.connect([observer = std::move(observer)] { observer(); });
    }

private:
    T value_{};
    mutable platform::Signal<> changed_;
};

}  // namespace quillary
