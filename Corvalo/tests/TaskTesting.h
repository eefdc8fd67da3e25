#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/values/Error.h"
#include "platform/testing/SyncWaitWithin.h"

namespace corvalo::testing {

// The failure type of the operations that the task tests run, told apart by a name; it can
// also report a time-out and a cancelled wait.
struct OperationError : platform::Error {
    explicit OperationError(std::string name) : name(std::move(name)) {}
    static OperationError timedOut() { return OperationError{"timedOut"}; }
    static OperationError cancelled() { return OperationError{"cancelled"}; }
    std::string description() const override { return "OperationError." + name; }
    friend bool operator==(const OperationError& a, const OperationError& b) {
        return a.name == b.name;
    }
    std::string name;
};

// Waits for the task's end, up to the tests' patience: its value as text, or its failure's
// description.
template <class TaskHandle>
std::string outcomeOf(const TaskHandle& task) {
    auto outcome = platform::testing::syncWaitWithin(task.result(), "the task");
    return outcome.isSuccess() ? std::to_string(outcome.value()) : outcome.error().description();
}

}  // namespace corvalo::testing

template <>
struct std::hash<corvalo::testing::OperationError> {
    std::size_t operator()(const corvalo::testing::OperationError& error) const {
        return std::hash<std::string>{}(error.name);
    }
};
