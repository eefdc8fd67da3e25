// Sleep prevention against a real bus: a private dbus-daemon with a system-bus configuration
// and a login service of the test's own on it, which hands out inhibitor descriptors and
// watches them close. The machine's own system bus is never touched.
#include <fcntl.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Corvalo/SleepStopper.h"
#include "platform/power/LogindPowerAssertions.h"
#include "platform/testing/PrivateBus.h"
#include "platform/testing/TestSupport.h"

namespace corvalo {
namespace {

using namespace std::chrono_literals;

// Upper bound on each wait for the bus; the stall test also uses it as the limit that a blocked
// call must stay under.
constexpr auto patience = 10s;

// The login service's inhibitor interface: records each call and, unless refusing, hands out
// one end of a pipe whose other end it keeps, to see when the caller closes it.
class LoginServiceStandIn {
public:
    // One recorded Inhibit call, with its four string arguments in order.
    struct Call {
        std::string what, who, why, mode;
        friend bool operator==(const Call&, const Call&) = default;
    };

    explicit LoginServiceStandIn(const std::string& address) {
        // Connects as a client to the private bus, publishes the Inhibit method at the login
        // service's path and claims its well-known name. If any step fails, what was made is
        // released and the constructor throws.
        if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, address.c_str()) < 0 ||
            sd_bus_set_bus_client(bus_, 1) < 0 || sd_bus_start(bus_) < 0 ||
            sd_bus_add_object_vtable(bus_, &slot_, "/org/freedesktop/login1",
                                     "org.freedesktop.login1.Manager", vtable, this) < 0 ||
            sd_bus_request_name(bus_, "org.freedesktop.login1", 0) < 0) {
            sd_bus_slot_unref(slot_);
            sd_bus_flush_close_unref(bus_);
            throw std::runtime_error("cannot serve the login interface");
        }
        // The serving thread starts only after the bus, object and name are all in place, so it
        // never processes a half-set-up connection.
        server_ = std::thread{[this] { serve(); }};
    }

    ~LoginServiceStandIn() {
        // serve checks the flag at least every 20 milliseconds, so the join returns soon after.
        // The bus is freed only once the thread no longer uses it.
        stop_ = true;
        server_.join();
        sd_bus_slot_unref(slot_);
        sd_bus_flush_close_unref(bus_);
        // Closing the kept read ends and dropping stalled calls ends anything still pending, after
        // the thread has stopped.
        for (int descriptor : kept_) close(descriptor);
        for (sd_bus_message* message : unanswered_) sd_bus_message_unref(message);
    }

    // Refusing and stalling are atomics because the serving thread reads them while the test
    // thread sets them.
    void setRefusing(bool refusing) { refusing_ = refusing; }
    // While set, calls get no reply at all.
    void setStalling(bool stalling) { stalling_ = stalling; }

    std::vector<Call> calls() const {
        std::lock_guard guard{mutex_};
        return calls_;
    }
    std::size_t descriptorsHandedOut() const {
        std::lock_guard guard{mutex_};
        return kept_.size();
    }

    // Whether every copy of the index-th descriptor handed out is closed, waiting up to
    // `timeout` for it.
    bool isClosed(std::size_t index, std::chrono::milliseconds timeout) const {
        int kept = -1;
        {
            std::lock_guard guard{mutex_};
            // A descriptor not yet handed out counts as not closed.
            if (index >= kept_.size()) return false;
            kept = kept_[index];
        }
        // The descriptor is copied under the lock and polled outside it, so a long wait never
        // blocks the serving thread's inhibit. POLLHUP on a pipe's read end means every write end
        // is closed, and a timeout of 0 makes this an immediate check.
        pollfd entry{kept, POLLIN, 0};
        return poll(&entry, 1, static_cast<int>(timeout.count())) == 1 &&
               (entry.revents & POLLHUP) != 0;
    }

private:
    void serve() {
        while (!stop_) {
            // A positive result means work was done and more may be queued, so the loop goes on
            // without waiting. On zero it blocks for up to 20'000 microseconds, and an error stops
            // serving.
            int processed = sd_bus_process(bus_, nullptr);
            if (processed < 0) return;
            if (processed == 0) sd_bus_wait(bus_, 20'000);
        }
    }

    static int inhibit(sd_bus_message* message, void* data, sd_bus_error* error) {
        auto* self = static_cast<LoginServiceStandIn*>(data);
        const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
        int read = sd_bus_message_read(message, "ssss", &what, &who, &why, &mode);
        if (read < 0) return read;
        {
            std::lock_guard guard{self->mutex_};
            // Every call is recorded before the choice to stall or refuse, so refused and
            // unanswered calls count too.
            self->calls_.push_back({what, who, why, mode});
        }
        if (self->stalling_) {
            // Keeping a reference without replying leaves the caller waiting until its own call
            // timeout.
            self->unanswered_.push_back(sd_bus_message_ref(message));
            return 1;
        }
        if (self->refusing_) {
            return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "refused by the test");
        }
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return -errno;
        {
            std::lock_guard guard{self->mutex_};
            // The read end stays here, indexed in hand-out order, for isClosed to watch.
            self->kept_.push_back(ends[0]);
        }
        int replied = sd_bus_reply_method_return(message, "h", ends[1]);
        // sd-bus duplicates a descriptor appended to a message, so closing the local write end
        // leaves the caller's copy as the only one. A hang-up then means the caller closed it.
        close(ends[1]);
        return replied;
    }

    static constexpr sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Inhibit", "ssss", "h", inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    sd_bus* bus_ = nullptr;
    sd_bus_slot* slot_ = nullptr;
    std::thread server_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> refusing_{false};
    std::atomic<bool> stalling_{false};
    std::vector<sd_bus_message*> unanswered_;  // only the serving thread touches it
    // Guards calls_ and kept_, which the test thread reads while the serving thread appends to
    // them.
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::vector<int> kept_;
};

// Points the process's system bus at `address` for the test's duration.
class SystemBusAddress {
public:
    explicit SystemBusAddress(const std::string& address) {
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    }
    ~SystemBusAddress() { unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }
};

TEST(SleepStopperE2E, FirstTokenTakesOneInhibitorTheLastOneClosesItAndRefusalsAreRetried) {
    platform::testing::TemporaryDirectory directory;
    platform::testing::PrivateBus bus{directory.path(), "system"};
    LoginServiceStandIn login{bus.address()};
    SystemBusAddress pointed{bus.address()};

    login.setRefusing(true);
    // The first call is refused, so this token holds nothing and sleep is not prevented.
    auto first = SleepStopper::preventSleep();
    EXPECT_EQ(login.calls().size(), 1u);
    EXPECT_FALSE(SleepStopper::isPreventingSleep());

    login.setRefusing(false);
    // The next request tries again rather than remembering the refusal, and this time gets a
    // descriptor.
    auto second = SleepStopper::preventSleep();
    EXPECT_TRUE(SleepStopper::isPreventingSleep());
    const LoginServiceStandIn::Call expected{"idle", "Prevent Sleep", "NoDisplaySleepAssertion",
                                             "block"};
    EXPECT_EQ(login.calls(), (std::vector<LoginServiceStandIn::Call>{expected, expected}));
    ASSERT_EQ(login.descriptorsHandedOut(), 1u);

    // While a descriptor is held, further tokens share it without a new call.
    auto third = SleepStopper::preventSleep();
    EXPECT_EQ(login.calls().size(), 2u);

    first.reset();
    second->release();
    // first and second are gone, but third still holds the shared descriptor, so it stays open.
    EXPECT_FALSE(login.isClosed(0, 0ms));
    EXPECT_TRUE(SleepStopper::isPreventingSleep());

    third.reset();
    EXPECT_FALSE(SleepStopper::isPreventingSleep());
    // Dropping the last holding token closes the descriptor, and the kept read end sees this as a
    // hang-up.
    EXPECT_TRUE(login.isClosed(0, patience));
    second.reset();
    // Dropping a token that was already released makes no new call.
    EXPECT_EQ(login.calls().size(), 2u);
}

TEST(SleepStopperE2E, ALoginServiceThatNeverAnswersHoldsTheCallerOnlyForTheCallTimeout) {
    platform::testing::TemporaryDirectory directory;
    platform::testing::PrivateBus bus{directory.path(), "system"};
    LoginServiceStandIn login{bus.address()};
    SystemBusAddress pointed{bus.address()};
    // The test uses its own stopper with a 200 ms call timeout instead of the process-wide one.
    auto stopper =
        SleepStopperState::make(std::make_shared<platform::LogindPowerAssertions>(200ms));

    login.setStalling(true);
    auto started = std::chrono::steady_clock::now();
    // The stalled call fails after the 200 ms timeout, leaving nothing held.
    auto first = stopper->preventSleep();
    // Far below the bus library's own default of 25 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, patience);
    EXPECT_FALSE(stopper->isPreventingSleep());
    EXPECT_EQ(login.calls().size(), 1u);

    login.setStalling(false);
    // The stalled call was given no pipe, so this successful call's descriptor is the first handed
    // out, index 0.
    auto second = stopper->preventSleep();
    EXPECT_TRUE(stopper->isPreventingSleep());
    first.reset();
    second.reset();
    EXPECT_FALSE(stopper->isPreventingSleep());
    EXPECT_TRUE(login.isClosed(0, patience));
}

TEST(SleepStopperE2E, WithoutABusOrALoginServiceNothingIsHeldAndNothingThrown) {
    platform::testing::TemporaryDirectory directory;
    platform::testing::PrivateBus emptyBus{directory.path(), "system"};
    for (const std::string& address :
         {"unix:path=" + (directory.path() / "no-bus-here").string(), emptyBus.address()}) {
        SCOPED_TRACE(address);
        SystemBusAddress pointed{address};
        auto token = SleepStopper::preventSleep();
        EXPECT_FALSE(SleepStopper::isPreventingSleep());
        // A second request tries again and fails the same way, without throwing.
        auto again = SleepStopper::preventSleep();
        EXPECT_FALSE(SleepStopper::isPreventingSleep());
    }
}

}  // namespace
}  // namespace corvalo
