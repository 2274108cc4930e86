#include "bus/BusLink.h"
#include "sim/SimBus.h"
#include "site/SiteBackup.h"
#include "site/SiteFile.h"
#include "units/UnitScan.h"

#include <gtest/gtest.h>

// This program links the core library alone, without widgets: a scan, a
// backup into a site file and the file read back work without them.

TEST(CoreAlone, ScansBacksUpAndReadsTheSiteFileBack)
{
    SimBus bus(SimBus::Timing::Instant);
    bus.addPort(3, {SimDevice::converter("KZV ", 1502), SimDevice::unit(1, "VOQ ", 0x45, 1234, {0xDE})});
    BusLink link(bus);
    link.setPortName("COM3");
    link.OtevriPort();
    ASSERT_TRUE(link.portOpen());
    const ScanResult scan = scanBus(link, 2);
    ASSERT_TRUE(replacesSavedList(scan));
    ASSERT_EQ(scan.units.size(), 2u);

    const UnitBackup backup = backupUnit(link, scan.units.front(), UnitCheck::Identified);
    link.ZavriPort();
    ASSERT_EQ(backup.state, UnitBackup::State::BackedUp);
    const SiteFileContents read = decodeSiteFile(encodeSiteFile({backup.entry}));
    EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    ASSERT_EQ(read.units.size(), 1u);
    EXPECT_EQ(read.units[0].config, std::vector<uint8_t>{0xDE});
}
