#include "sim/DemoBus.h"

std::unique_ptr<SimBus> makeDemoBus(SimBus::Timing timing)
{
    auto bus = std::make_unique<SimBus>(timing);
    bus->addPort(1);

    SimDevice kr06 = SimDevice::unit(5, "HWZ ", 0x31, 12345, {0x1B});
    kr06.marker = 0x55; // an older KR06 that does not send the marker byte
    SimDevice gqp = SimDevice::unit(12, "GQP ", 0x42, 812, {0x3F});
    gqp.marker = 0x00;

    bus->addPort(3, {
                        SimDevice::converter("KZV ", 1502),
                        SimDevice::unit(1, "VOQ ", 0x45, 1234, {0xDE}),
                        SimDevice::unit(2, "VQI ", 0x15, 20077, {0x35, 0x01}),
                        SimDevice::unit(3, "ZLK ", 0x10, 411, {0x4A, 0x00}),
                        kr06,
                        SimDevice::unit(7, "OXF ", 0x12, 65, {0x04, 0x90, 0x06}),
                        SimDevice::unit(9, "QIB ", 0x11, 9, {}),
                        gqp,
                        SimDevice::unit(15, "KR6B", 0x29, 23456, {0x1F}),
                    });
    return bus;
}
