#include "bus/BusLink.h"
#include "bus/BusOperation.h"
#include "settings/StoredSettings.h"
#include "sim/DemoBus.h"
#include "support/AppFixture.h"
#include "units/UnitScan.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// The demo's first run: with no settings file yet, a scan to the stored
// highest address finds every unit of the demo installation.
TEST(DemoSettings, FirstScanFindsEveryDemoUnit)
{
    TempWorkDir work;
    ASSERT_TRUE(startDemoSettings(StoredSettings::defaultPath()));
    const StoredSettings settings;
    EXPECT_EQ(settings.highest(), 15);
    EXPECT_EQ(settings.baudRate(), StoredSettings::slowBaudRate);

    auto bus = makeDemoBus(SimBus::Timing::Instant);
    BusLink link(*bus);
    link.setPortName("COM3");
    link.baudRate = settings.baudRate();
    ScanResult scan;
    {
        BusOperation operation(link);
        link.OtevriPort();
        ASSERT_TRUE(link.portOpen()) << link.lastOpenError;
        ASSERT_TRUE(operation.run([&] { scan = scanBus(link, settings.highest()); }));
    }
    ASSERT_EQ(scan.end, ScanResult::End::Completed);
    // Thirteen units and the converter at 255.
    const int units = static_cast<int>(bus->port(3)->devices.size()) - 1;
    EXPECT_EQ(units, 13);
    EXPECT_EQ(scan.units.size(), static_cast<size_t>(units + 1));
}

// A settings file that is there, the user's own, is kept as it is; the
// real program's start value stays 1.
TEST(DemoSettings, KeepsAnExistingFile)
{
    TempWorkDir work;
    EXPECT_EQ(StoredSettings().highest(), 1);
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("Files")));
    ASSERT_TRUE(StoredSettings().storeHighest(3));
    QFile file(StoredSettings::defaultPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    ASSERT_TRUE(startDemoSettings(StoredSettings::defaultPath()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_EQ(StoredSettings().highest(), 3);
}

} // namespace
