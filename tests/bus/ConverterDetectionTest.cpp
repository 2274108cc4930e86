/*
 * Tests the search for a bus converter over simulated ports: which port wins, which replies are
 * passed over, and what the user is told about the ports tried. The fixture cases put devices on a
 * SimBus, run detectConverter through a BusLink, then read the outcome from the link's port name
 * and the bus's event record. The report cases mostly hand in a vector of PortProbe as well, which
 * detection fills in probe order and detectionHint turns into Czech text. Texts are compared
 * whole, so a change of wording has to be made here too.
 */
#include "bus/ConverterDetection.h"
#include "sim/SimBus.h"

#include <gtest/gtest.h>

namespace {

struct DetectionTest : ::testing::Test {
    // Declared before the link, which is built from it: members are constructed in this order and
    // destroyed in reverse, so the bus outlives the link.
    SimBus bus;
    BusLink link{bus};

    // Reads the ports tried back from the bus's events, failed openings included. Only
    // neighbouring repeats are merged: openings of 3, 3, 5 give {3, 5}, while 3, 5, 3 would stay
    // as it is and so show a return to an earlier port.
    std::vector<int> portsOpened() const
    {
        std::vector<int> ports;
        for (const auto& e : bus.events())
            if (e.kind == SimBus::Event::Kind::Open || e.kind == SimBus::Event::Kind::OpenFailed)
                if (ports.empty() || ports.back() != e.port)
                    ports.push_back(e.port);
        return ports;
    }

    // Asks the bus for its port list anew at each call, so a test may change the ports between two
    // calls.
    ConverterKind detect() { return detectConverter(link, portsInProbeOrder(bus.portList())); }
};

TEST_F(DetectionTest, ProbesInAscendingOrderAndTheFirstConverterWins)
{
    // Added out of order on purpose: the expected order 3, 5 can't come from the order of adding.
    // Port 12 has a converter too, and its absence from the opened ports shows that the search
    // ended at 5.
    bus.addPort(12, {SimDevice::converter("KZV ")});
    bus.addPort(5, {SimDevice::converter("BYX ")});
    bus.addPort(3, {});
    EXPECT_EQ(detect(), ConverterKind::Rs232);
    EXPECT_EQ(link.portName(), "COM5");
    EXPECT_EQ(portsOpened(), (std::vector<int>{3, 5}));
    // Success must not leave the line open: detection hands back the port's name, not an open
    // port.
    EXPECT_EQ(bus.openLines(), 0);
}

TEST_F(DetectionTest, UsbConverterOnATwoDigitPort)
{
    bus.addPort(12, {SimDevice::converter("KZV ")});
    bus.addPort(3, {});
    EXPECT_EQ(detect(), ConverterKind::Usb);
    EXPECT_EQ(link.portName(), "COM12");
    // Numeric order matters here: sorted as text, COM12 would come before COM3 and the search
    // would end without opening port 3.
    EXPECT_EQ(portsOpened(), (std::vector<int>{3, 12}));
}

TEST_F(DetectionTest, SkipsUnitsBadSumsUnopenablePortsAndFailingProbes)
{
    // Each port below 9 has its own reason to be passed over. Port 1 has the same converter code
    // as port 9, so only the port name can tell a wrong win there; a win on 4, 6 or 7 would also
    // show as Rs232.
    SimDevice badSum = SimDevice::converter("KZV ");
    badSum.identFault = SimFault{SimFault::Kind::BadSum};
    SimDevice unitAt255 = SimDevice::unit(255, "VOQ ", 0x45, 1); // a valid reply with a unit's code
    SimDevice noMarker = SimDevice::converter("BYX ");
    noMarker.marker = 0x55;
    bus.addPort(1, {badSum});
    bus.addPort(2, {unitAt255});
    bus.addPort(4, {noMarker});
    // The setting is made on the port that addPort returns, not on the device, which is itself a
    // good converter.
    bus.addPort(6, {SimDevice::converter("BYX ")}).opens = false;
    bus.addPort(7, {SimDevice::converter("BYX ")}).vanishAfterBytes = 1;
    bus.addPort(9, {SimDevice::converter("KZV ")});
    EXPECT_EQ(detect(), ConverterKind::Usb);
    EXPECT_EQ(link.portName(), "COM9");
    EXPECT_EQ(bus.openLines(), 0);
}

TEST_F(DetectionTest, NoConverterLeavesTheLastPortProbedAndAnEmptyListKeepsPortNumber)
{
    bus.addPort(8, {});
    bus.addPort(2, {});
    EXPECT_EQ(detect(), ConverterKind::None);
    // With nothing found the link keeps the name of the last port tried. The order is 2, 8, so
    // this is COM8 although port 8 was added first.
    EXPECT_EQ(link.portName(), "COM8");
    EXPECT_STREQ(converterStatusText(ConverterKind::None), "  CHYBA!");

    SimBus empty;
    BusLink other{empty};
    other.setPortName("COM4");
    // With no port to try, the link's name is never set, so COM4 stays, and the bus records no
    // event.
    EXPECT_EQ(detectConverter(other, parsePortList(empty.portList())), ConverterKind::None);
    EXPECT_EQ(other.portName(), "COM4");
    EXPECT_TRUE(empty.events().empty());
}

TEST_F(DetectionTest, FollowsAConverterMovedToAnotherPort)
{
    bus.addPort(3, {SimDevice::converter("BYX ")});
    bus.addPort(4, {});
    EXPECT_EQ(detect(), ConverterKind::Rs232);
    EXPECT_EQ(link.portName(), "COM3");
    // Only the devices change places; both ports remain. The second search must start from the
    // beginning, get no converter on port 3 and go on to port 4, so a remembered result would fail
    // here.
    std::swap(bus.port(3)->devices, bus.port(4)->devices);
    EXPECT_EQ(detect(), ConverterKind::Rs232);
    EXPECT_EQ(link.portName(), "COM4");
}

} // namespace

namespace {

// Every way a probe can end, in the order detection goes through the ports.
TEST(DetectionReport, SaysWhatEachProbedPortDid)
{
    SimBus bus;
    bus.addPort(1).opens = false;
    bus.port(1)->openFailure = LineFailure::AccessDenied;
    bus.addPort(2);
    SimDevice spoiled = SimDevice::converter();
    spoiled.identFault = SimFault{SimFault::Kind::WrongAck};
    bus.addPort(3, {spoiled});
    bus.addPort(4, {SimDevice::unit(255, "VOQ ", 0x45, 1)});
    bus.addPort(5, {SimDevice::converter("BYX ")});
    bus.addPort(6, {SimDevice::converter("KZV ")});
    BusLink link(bus);

    std::vector<PortProbe> probes;
    EXPECT_EQ(detectConverter(link, parsePortList(bus.portList()), &probes), ConverterKind::Rs232);
    using R = PortProbe::Result;
    // Six ports exist but five are probed, as port 5 has a converter. The assertion must stop the
    // test on a wrong count, since the lines below index the vector.
    ASSERT_EQ(probes.size(), 5u) << "detection stops at the first converter";
    EXPECT_EQ(probes[0].result, R::CannotOpen);
    EXPECT_EQ(probes[0].failure, LineFailure::AccessDenied);
    EXPECT_EQ(probes[1].result, R::NoAnswer);
    EXPECT_EQ(probes[2].result, R::BadReply);
    // The outcome tells one bad reply from another; the report below words this one as "chybný
    // potvrzovací bajt".
    EXPECT_EQ(probes[2].outcome, TrafficEvent::Outcome::WrongAck);
    EXPECT_EQ(probes[3].result, R::NotAConverter);
    EXPECT_EQ(probes[4].result, R::Converter);

    // One line per probe, in probe order, with the access advice on a line of its own right after
    // the port it concerns. COM6 was never probed, so it is not listed.
    EXPECT_EQ(detectionHint(probes, bus),
              "Zkoušené porty:\n"
              "COM1 (simulovaný port): nelze otevřít – přístup k zařízení byl odepřen (podrobnosti: cannot open)"
              "\nUživatel musí být členem skupiny „dialout“, které zařízení patří: sudo usermod -aG dialout "
              "$USER; změna platí po novém přihlášení.\n"
              "COM2 (simulovaný port): bez odpovědi\n"
              "COM3 (simulovaný port): chybná odpověď (chybný potvrzovací bajt)\n"
              "COM4 (simulovaný port): odpovídá zařízení, které není převodníkem\n"
              "COM5 (simulovaný port): převodník odpovídá");
    // Without probes there is no heading with an empty list under it, but a sentence of its own.
    EXPECT_EQ(detectionHint({}, bus), "Systém nenabízí žádný sériový port.");
}

// A converter behind an adapter whose driver drops mark/space parity never
// hears its address byte: the port report says why, in words of its own.
TEST(DetectionReport, NamesAnAdapterWithoutMarkSpaceParity)
{
    SimBus bus;
    bus.addPort(2, {SimDevice::converter("KZV ")}).noMarkSpace = true;
    BusLink link(bus);
    std::vector<PortProbe> probes;
    EXPECT_EQ(detectConverter(link, parsePortList(bus.portList()), &probes), ConverterKind::None);
    ASSERT_EQ(probes.size(), 1u);
    // A line failure, not NoAnswer: the converter is there, and "bez odpovědi" would send the user
    // looking in the wrong place.
    EXPECT_EQ(probes[0].result, PortProbe::Result::LineFailed);
    EXPECT_EQ(probes[0].failure, LineFailure::NoMarkSpace);
    EXPECT_EQ(detectionHint(probes, bus),
              "Zkoušené porty:\n"
              "COM2 (simulovaný port): chyba linky – sériový adaptér nepodporuje paritu mark/space "
              "(podrobnosti: the driver dropped CMSPAR)");
    EXPECT_EQ(bus.countEvents(SimBus::Event::Kind::Byte), 0) << "nothing goes out with the wrong parity";
    EXPECT_EQ(bus.openLines(), 0);
}

// The advice names the group that owns the device and says the rest plainly;
// other failures get no advice.
TEST(DetectionReport, AccessAdviceNamesTheDevicesGroup)
{
    // The group differs from the "dialout" of the report above, so a group name fixed in the
    // advice would be caught.
    const PortSystem::Device device{"/dev/ttyUSB0", "usb-FTDI_FT232R-if00-port0", "uucp"};
    PortProbe probe;
    probe.port = "COM21";
    probe.result = PortProbe::Result::CannotOpen;
    probe.failure = LineFailure::AccessDenied;
    probe.error = "port COM21: přístup k zařízení byl odepřen";
    // The device's path and adapter name follow the port in brackets, the "port COM21: " at the
    // head of the error is dropped, and the group appears twice: in the sentence and in the
    // command.
    EXPECT_EQ(portProbeText(probe, device),
              "COM21 (/dev/ttyUSB0, usb-FTDI_FT232R-if00-port0): nelze otevřít – přístup k zařízení byl "
              "odepřen\nUživatel musí být členem skupiny „uucp“, které zařízení patří: sudo usermod -aG uucp $USER; "
              "změna platí po novém přihlášení.");
    // The device has a group here as well, yet Busy adds no advice: the error comes back
    // unchanged, its "port COM21: " included.
    EXPECT_EQ(openFailureReason("port COM21: zařízení je používáno jiným programem", LineFailure::Busy, device),
              "port COM21: zařízení je používáno jiným programem");
}

// A probe's line names its port once, at its head, though the line error's
// own text names it too; what failed is said once as well.
TEST(DetectionReport, NamesThePortOnce)
{
    using R = PortProbe::Result;
    struct Case {
        const char* name;
        R result;
        LineFailure failure;
        std::string error;
        std::string text;
    };
    // A name with colons of its own: cutting the error at its first colon would leave part of the
    // name behind, so the whole name has to be matched.
    const std::string net = "rfc2217://127.0.0.1:1";
    const std::vector<Case> cases = {
        {"RefusedConnection", R::CannotOpen, LineFailure::Refused,
         "port " + net + ": síťový převodník odmítl spojení (podrobnosti: connect 127.0.0.1:1: Connection refused)",
         net
             + ": nelze otevřít – síťový převodník odmítl spojení (podrobnosti: connect 127.0.0.1:1: Connection "
               "refused)"},
        // A failure without words of its own is worded by its operation.
        {"NoWordsButTheOperations", R::CannotOpen, LineFailure::Other,
         "port " + net + ": nelze otevřít (podrobnosti: system text)",
         net + ": nelze otevřít (podrobnosti: system text)"},
        {"LineFailure", R::LineFailed, LineFailure::Unplugged,
         "port " + net + ": zařízení bylo odpojeno nebo se přerušilo spojení",
         net + ": chyba linky – zařízení bylo odpojeno nebo se přerušilo spojení"},
        // Another port's name in the text is no name of this one.
        {"TextNamingAnotherPort", R::CannotOpen, LineFailure::Other, "port COM4: nelze otevřít",
         net + ": nelze otevřít – port COM4: nelze otevřít"},
    };
    for (const Case& c : cases) {
        PortProbe probe;
        probe.port = net;
        probe.result = c.result;
        probe.failure = c.failure;
        probe.error = c.error;
        // An empty Device gives no brackets after the port's name, which leaves the expected texts
        // with the name and the failure alone.
        EXPECT_EQ(portProbeText(probe, PortSystem::Device{}), c.text) << c.name;
    }
}

} // namespace
