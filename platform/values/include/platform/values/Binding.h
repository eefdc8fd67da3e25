#pragma once

#include <functional>
#include <utility>

namespace platform {

// A two-way connection to a value that lives elsewhere: reading asks the owner, writing hands
// the new value to the owner. Views hold bindings instead of the values they show and edit.
// Reads and writes run on the calling thread.
template <class T>
class Binding {
public:
    Binding(std::function<T()> get, std::function<void(T)> set)
        : get_(std::move(get)), set_(std::move(set)) {}

    T get() const { return get_(); }
    void set(T value) const { set_(std::move(value)); }

private:
    std::function<T()> get_;
    std::function<void(T)> set_;
};

}  // namespace platform
