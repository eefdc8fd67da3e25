#include "StartUpWarmUp.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include "platform/testing/PrivateBus.h"
#include "platform/testing/TestSupport.h"

namespace quillary::program {
namespace {

// The font configuration read ahead is the process's own, which the toolkit's font database
// frees when it goes; a test with a toolkit but no font database frees it itself.
class StartUpWarmUpTest : public testing::Test {
protected:
    void TearDown() override { FcFini(); }
};

TEST_F(StartUpWarmUpTest, TheToolkitFindsTheSessionBusConnectedAhead) {
    platform::testing::TemporaryDirectory directory;
    const platform::testing::PrivateBus bus(directory.path(), "session");
    ASSERT_EQ(setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1), 0);
    int argc = 1;
    char name[] = "StartUpWarmUpTests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    StartUpWarmUp warmUp;
    warmUp.connectSessionBus();
    warmUp.wait();
    // The bus saw the warm-up connect before anyone else, and the toolkit hands that same
    // connection to the main thread rather than opening another.
    const QDBusConnection observer =
        QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "observer");
    ASSERT_TRUE(observer.isConnected());
    const QStringList names = observer.interface()->registeredServiceNames().value();
    ASSERT_TRUE(names.contains(":1.0")) << names.join(' ').toStdString();
    EXPECT_EQ(QDBusConnection::sessionBus().baseService(), ":1.0");
    QDBusConnection::disconnectFromBus("observer");
}

TEST(StartUpWarmUpEndTest, EndsWhenTheProgramStopsBeforeStartingTheToolkit) {
    // As when the display cannot be opened: no toolkit, nothing left waiting, and (under the
    // leak checker) nothing left allocated.
    StartUpWarmUp warmUp;
}

}  // namespace
}  // namespace quillary::program
