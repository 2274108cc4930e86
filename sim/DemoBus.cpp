#include "sim/DemoBus.h"

#include "bus/BusLink.h"
#include "settings/StoredSettings.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

std::unique_ptr<SimBus> makeDemoBus(SimBus::Timing timing)
{
    auto bus = std::make_unique<SimBus>(timing);
    bus->addPort(1);

    SimDevice kr06 = SimDevice::unit(5, "HWZ ", 0x31, 12345, {0x1B});
    kr06.marker = 0x55; // an older KR06 that does not send the marker byte
    SimDevice gqp = SimDevice::unit(12, "GQP ", 0x42, 812, {0x3F});
    gqp.marker = 0x00;

    // Every configurable type, each firmware band that reads or writes
    // differently, and units that cannot be configured. Each unit keeps the
    // configuration bytes it is written and answers reads with them.
    bus->addPort(3,
                 {
                     SimDevice::converter("KZV ", 1502), SimDevice::unit(1, "VOQ ", 0x45, 1234, {0xDE}), // VOQA 4.5.0
                     SimDevice::unit(2, "VQI ", 0x15, 20077, {0x35, 0x01}), // VOQI 1.5.0, two bytes
                     SimDevice::unit(3, "ZLK ", 0x10, 411, {0x4A, 0x00}),
                     SimDevice::unit(4, "VOQ ", 0x41, 1877, {0x1E}), // VOQA 4.1.0, own commands
                     kr06,                                           // KR06 3.1.0
                     SimDevice::unit(6, "VQI ", 0x10, 3121, {0xB3}), // VOQI 1.0.0, own commands
                     SimDevice::unit(7, "OXF ", 0x12, 65, {0x04, 0x90, 0x06}),
                     SimDevice::unit(8, "VQI ", 0x12, 3307, {0x72}), // VOQI 1.2.0, one byte
                     SimDevice::unit(9, "QIB ", 0x11, 9, {}),
                     SimDevice::unit(10, "KR6 ", 0x30, 14002, {0x1C}), // KR06 3.0.0, own commands
                     SimDevice::unit(11, "VOQ ", 0x39, 1024, {0x3F}),  // VOQA 3.9.0: too old
                     gqp,                                              // VOQA 4.2.0
                     SimDevice::unit(15, "KR6B", 0x29, 23456, {0x1F}), // firmware 2.9.B: a damaged row
                 });
    return bus;
}

int demoHighestUnitAddress()
{
    const auto bus = makeDemoBus(SimBus::Timing::Instant);
    int highest = StoredSettings::lowestAddress;
    for (const SimDevice& device : bus->port(3)->devices)
        if (device.address != BusLink::converterAddress)
            highest = std::max<int>(highest, device.address);
    return highest;
}

bool startDemoSettings(const QString& configFile)
{
    if (QFileInfo::exists(configFile))
        return true;
    return QDir().mkpath(QFileInfo(configFile).path())
        && StoredSettings(configFile).storeHighest(demoHighestUnitAddress());
}
