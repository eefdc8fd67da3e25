// The session bus a program on a private display finds: never one the bus library launches for
// it, as it does where the test's environment names none (a CI runner, a login over ssh), nor
// the one the test's environment names (the user's own, from a desktop's terminal).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/ChildProcess.h"
#include "e2e/Dispatch.h"
#include "e2e/DisplayProcesses.h"
#include "e2e/PrivateDisplay.h"
#include "platform/testing/PrivateBus.h"
#include "platform/testing/TestSupport.h"

namespace {

using quillary::e2e::ChildProcess;
using quillary::e2e::PrivateDisplay;

// The test's own DBUS_SESSION_BUS_ADDRESS for its scope: the value given, or none.
class SessionBusVariable {
public:
    explicit SessionBusVariable(const std::optional<std::string>& value) {
        if (const char* old = ::getenv(name)) saved_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~SessionBusVariable() {
        if (saved_) {
            ::setenv(name, saved_->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    SessionBusVariable(const SessionBusVariable&) = delete;
    SessionBusVariable& operator=(const SessionBusVariable&) = delete;

private:
    static constexpr const char* name = "DBUS_SESSION_BUS_ADDRESS";
    std::optional<std::string> saved_;
};

struct TestsBus {
    const char* name;
    bool named;  // whether the test's environment names a live bus
};

void PrintTo(const TestsBus& entry, std::ostream* out) { *out << entry.name; }

class PrivateDisplayBusTest : public ::testing::TestWithParam<TestsBus> {};

TEST_P(PrivateDisplayBusTest, AProgramOnADisplayWithoutABusReachesNone) {
    platform::testing::TemporaryDirectory directory;
    std::optional<platform::testing::PrivateBus> usersBus;
    if (GetParam().named) usersBus.emplace(directory.path(), "session");
    const SessionBusVariable variable(usersBus ? std::optional(usersBus->address()) : std::nullopt);
    PrivateDisplay display{{.windowManager = false}};

    ChildProcess::Options options;
    options.environment = display.environment();
    options.outputDescriptor = 1;
    ChildProcess asking({"/usr/bin/dbus-send", "--session", "--print-reply",
                         "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus.GetId"},
                        options);
    const std::optional<int> status = asking.wait(quillary::e2e::patience);
    ASSERT_TRUE(status) << "dbus-send did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0)
        << "it reached a bus: " << asking.readLine(std::chrono::seconds(1)).value_or("");
    EXPECT_EQ(quillary::e2e::processesOnDisplay(display, "/usr/bin/dbus-daemon"),
              std::vector<pid_t>{})
        << "a bus was launched for it";
    EXPECT_TRUE(std::filesystem::is_empty(display.directory() / "runtime"));
}

INSTANTIATE_TEST_SUITE_P(Table, PrivateDisplayBusTest,
                         ::testing::Values(TestsBus{"TheTestNamesNoBus", false},
                                           TestsBus{"TheTestNamesABus", true}),
                         [](const ::testing::TestParamInfo<TestsBus>& info) {
                             return info.param.name;
                         });

}  // namespace
