/*
 * Tests Signal, NotificationCenter and Binding. Connections last as long as the Cancellable they
 * return; destroying or cancelling it stops delivery. An emit calls the connections that existed
 * when it began.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/values/Binding.h"
#include "platform/system/NotificationCenter.h"
#include "platform/values/Signal.h"

namespace {

using platform::Cancellable;
using platform::Notification;
using platform::NotificationCenter;
using platform::Signal;

TEST(Signal, CallsConnectedSlotsInOrderUntilCancelled) {
    Signal<int> signal;
    std::vector<std::string> calls;
    Cancellable first = signal.connect([&](int v) { calls.push_back("first " + std::to_string(v)); });
    {
        Cancellable scoped =
            signal.connect([&](int v) { calls.push_back("scoped " + std::to_string(v)); });
        // Both connections are live, so the value reaches them in connect order: first, then
        // scoped.
        signal.emit(1);
    }
    // scoped was destroyed at the closing brace, so only first hears 2.
    signal.emit(2);
    first.cancel();
    first.cancel();  // a second cancel does nothing
    signal.emit(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "scoped 1", "first 2"}));
    // Zero means ended connections are not still counted.
    EXPECT_EQ(signal.connectionCount(), 0u);
}

TEST(Signal, ChangesDuringAnEmitFollowTheSnapshot) {
    Signal<> signal;
    std::vector<std::string> calls;
    std::optional<Cancellable> second;
    std::optional<Cancellable> added;
    Cancellable first = signal.connect([&] {
        calls.push_back("first");
        // Resetting the optional destroys the Cancellable, which cancels second.
        second.reset();  // cancelled before its turn: not called
        if (!added) {
            added = signal.connect([&] { calls.push_back("added"); });  // not in this emit
        }
    });
    second = signal.connect([&] { calls.push_back("second"); });
    signal.emit();
    signal.emit();
    // The first emit calls first, which cancels second and connects added; the second emit calls
    // first, then added.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "first", "added"}));
}

TEST(Signal, CancellingAfterTheSignalIsGoneIsSafe) {
    Cancellable connection;
    {
        Signal<> signal;
        // A default-made Cancellable takes the connection by assignment and outlives the signal.
        connection = signal.connect([] {});
    }
    // The signal is already destroyed, so this cancel must do nothing.
    connection.cancel();
}

TEST(NotificationCenter, DeliversByNameAndSender) {
    NotificationCenter center;
    int sender = 0;
    int other = 0;
    std::vector<std::string> seen;
    // A null sender matches every sender of the name.
    Cancellable any = center.addObserver("changed", nullptr, [&](const Notification& n) {
        seen.push_back("any " + n.name + (n.object == &sender ? " sender" : " other"));
    });
    Cancellable fromSender = center.addObserver(
        "changed", &sender, [&](const Notification&) { seen.push_back("from sender"); });
    Cancellable otherName =
        center.addObserver("other", nullptr, [&](const Notification&) { seen.push_back("x"); });

    center.post("changed", &sender);
    center.post("changed", &other);
    fromSender.cancel();
    center.post("changed", &sender);
    // The first post reaches any and fromSender; the post from other reaches only any; after the
    // cancel, only any remains.
    EXPECT_EQ(seen, (std::vector<std::string>{"any changed sender", "from sender",
                                              "any changed other", "any changed sender"}));
}

TEST(NotificationCenter, AnObserverMayRemoveItselfWhileBeingCalled) {
    NotificationCenter center;
    int calls = 0;
    std::optional<Cancellable> self;
    self = center.addObserver("n", nullptr, [&](const Notification&) {
        ++calls;
        // The observer destroys its own Cancellable while it is being called, so the second post
        // finds no observer.
        self.reset();
    });
    center.post("n");
    center.post("n");
    EXPECT_EQ(calls, 1);
}

TEST(Binding, ReadsAndWritesThroughItsOwner) {
    int stored = 1;
    // The setter stores ten times its argument, so set(4) stores 40, which get reads through the
    // getter.
    platform::Binding<int> binding([&] { return stored; }, [&](int v) { stored = v * 10; });
    binding.set(4);
    EXPECT_EQ(binding.get(), 40);
}

}  // namespace
