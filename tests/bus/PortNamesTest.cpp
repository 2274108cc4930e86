#include "bus/PortNames.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace {

const char* const ipv4Form = "adresa IPv4 se píše čtyřmi desítkovými čísly 0 až 255 bez úvodních nul";
const char* const unspecified = "adresa 0.0.0.0 ani [::] neoznačuje žádný převodník";
const char* const noIpv6 = "v hranatých závorkách není platná adresa IPv6";
const char* const ipv6Brackets = "adresa IPv6 se píše v hranatých závorkách, například [fd00::20]";
const char* const wholeBrackets = "adresa IPv6 se píše celá v hranatých závorkách, například [fd00::20]";
const char* const characters =
    "název počítače smí obsahovat jen písmena bez diakritiky, číslice, tečky, pomlčky a podtržítka";
const char* const labels = "každá část názvu počítače mezi tečkami má 1 až 63 znaků";
const char* const portRange = "port je číslo 1 až 65535 bez úvodních nul";

using Kind = NetworkAddress::Kind;

struct NameCase {
    const char* label;
    std::string name;
    const char* host; // as connected to; nullptr: refused
    uint16_t port;
    Kind kind;
    const char* why; // the reason given when refused
};
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.name;
}

NameCase accepted(const char* label, std::string name, const char* host, uint16_t port, Kind kind)
{
    return {label, std::move(name), host, port, kind, ""};
}
NameCase refused(const char* label, std::string name, const char* why)
{
    return {label, std::move(name), nullptr, 0, Kind::Name, why};
}

class NetworkPortNames : public testing::TestWithParam<NameCase> {};

// A name is taken with the host it connects to, or refused with the reason
// the user is told; the one parser decides both.
TEST_P(NetworkPortNames, AreTakenOrRefusedWithTheReason)
{
    const NameCase& c = GetParam();
    const std::optional<NetworkAddress> parsed = parseNetworkPortName(c.name);
    ASSERT_EQ(parsed.has_value(), c.host != nullptr) << whyNotNetworkPortName(c.name);
    EXPECT_EQ(isNetworkPortName(c.name), c.host != nullptr);
    EXPECT_EQ(whyNotNetworkPortName(c.name), c.why);
    if (parsed) {
        EXPECT_EQ(parsed->host, c.host);
        EXPECT_EQ(parsed->port, c.port);
        EXPECT_EQ(parsed->kind, c.kind);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, NetworkPortNames,
    testing::Values(
        accepted("DottedDecimal", "rfc2217://192.168.1.20:2001", "192.168.1.20", 2001, Kind::IPv4),
        accepted("Loopback", "rfc2217://127.0.0.1:2001", "127.0.0.1", 2001, Kind::IPv4),
        accepted("ZerosAlone", "rfc2217://10.0.0.5:1", "10.0.0.5", 1, Kind::IPv4),
        accepted("HighestOctets", "rfc2217://255.255.255.254:65535", "255.255.255.254", 65535, Kind::IPv4),
        accepted("HostName", "rfc2217://riser-3.example:65535", "riser-3.example", 65535, Kind::Name),
        accepted("SingleLabel", "rfc2217://host:1", "host", 1, Kind::Name),
        accepted("DigitsBeforeTheLastLabel", "rfc2217://10.riser.example:2001", "10.riser.example", 2001, Kind::Name),
        accepted("HexWordWithoutPrefix", "rfc2217://cafe:2001", "cafe", 2001, Kind::Name),
        accepted("IPv6Loopback", "rfc2217://[::1]:7000", "::1", 7000, Kind::IPv6),
        accepted("IPv6InItsCanonicalText", "rfc2217://[FD00:0:0:0:0:0:0:020]:2001", "fd00::20", 2001, Kind::IPv6),
        accepted("IPv6WithAMappedIPv4", "rfc2217://[::ffff:192.168.1.20]:2001", "::ffff:192.168.1.20", 2001,
                 Kind::IPv6),
        // inet_aton's forms reach another host: octal, hex, fewer parts.
        refused("OctalPart", "rfc2217://127.0.0.010:2001", ipv4Form),
        refused("LeadingZeros", "rfc2217://192.168.001.020:2001", ipv4Form),
        refused("TwoParts", "rfc2217://127.1:2001", ipv4Form),
        refused("OneNumber", "rfc2217://2130706433:2001", ipv4Form),
        refused("HexPart", "rfc2217://0x7f.0.0.1:2001", ipv4Form),
        refused("HexLastLabel", "rfc2217://riser.0x10:2001", ipv4Form),
        refused("OctetAbove255", "rfc2217://192.168.1.256:2001", ipv4Form),
        refused("FiveParts", "rfc2217://1.2.3.4.5:2001", ipv4Form),
        refused("EmptyPart", "rfc2217://192.168..20:2001", ipv4Form),
        refused("TrailingDotAfterAnAddress", "rfc2217://127.0.0.1.:2001", ipv4Form),
        refused("Unspecified", "rfc2217://0.0.0.0:2001", unspecified),
        refused("UnspecifiedIPv6", "rfc2217://[::]:2001", unspecified),
        refused("UnspecifiedIPv6InFull", "rfc2217://[0:0:0:0:0:0:0:0]:2001", unspecified),
        refused("UnspecifiedIPv4Embedded", "rfc2217://[::0.0.0.0]:2001", unspecified),
        refused("UnspecifiedIPv4Mapped", "rfc2217://[::ffff:0.0.0.0]:2001", unspecified),
        refused("IPv6WithoutBrackets", "rfc2217://::1:7000", ipv6Brackets),
        refused("UnclosedBracket", "rfc2217://[::1:7000", wholeBrackets),
        refused("IPv4InBrackets", "rfc2217://[127.0.0.1]:2001", noIpv6),
        refused("IPv6WithAZone", "rfc2217://[fe80::1%eth0]:2001", noIpv6),
        refused("NineGroups", "rfc2217://[1:2:3:4:5:6:7:8:9]:2001", noIpv6),
        refused("GroupOfFiveDigits", "rfc2217://[12345::1]:2001", noIpv6),
        refused("TwoGaps", "rfc2217://[1::2::3]:2001", noIpv6),
        refused("OctalInAnEmbeddedIPv4", "rfc2217://[::ffff:127.0.0.010]:2001", noIpv6),
        refused("UserBeforeTheHost", "rfc2217://user@host:7000", characters),
        refused("Diacritics", "rfc2217://převodník:2001", characters),
        refused("Space", "rfc2217://riser 3:2001", characters),
        refused("EmptyLabel", "rfc2217://riser..example:2001", labels),
        refused("TrailingDot", "rfc2217://riser.example.:2001", labels),
        refused("LabelOf64", "rfc2217://" + std::string(64, 'a') + ".example:2001", labels),
        refused("NameOf254",
                "rfc2217://" + std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "."
                    + std::string(62, 'd') + ":2001",
                "název počítače má nejvýš 253 znaků"),
        refused("NoHost", "rfc2217://:2001", "chybí počítač: název nebo adresa před dvojtečkou"),
        refused("NoPort", "rfc2217://host", "za počítačem chybí dvojtečka a číslo portu"),
        refused("IPv6WithoutPort", "rfc2217://[::1]", "za počítačem chybí dvojtečka a číslo portu"),
        refused("EmptyPort", "rfc2217://host:", portRange), refused("PortZero", "rfc2217://host:0", portRange),
        refused("PortAbove65535", "rfc2217://host:65536", portRange),
        refused("PortWithALeadingZero", "rfc2217://host:02001", portRange),
        refused("PortNotANumber", "rfc2217://host:20x1", portRange),
        refused("OtherScheme", "telnet://host:7000", "chybí začátek rfc2217://"),
        refused("ComName", "COM3", "chybí začátek rfc2217://"),
        refused("UpperCaseScheme", "RFC2217://host:7000", "začátek se píše malými písmeny: rfc2217://")),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

struct ComCase {
    const char* label;
    std::string name;
    int number; // -1: no COM name
};
void PrintTo(const ComCase& c, std::ostream* os)
{
    *os << c.name;
}

class ComNames : public testing::TestWithParam<ComCase> {};

// COM1 to COM255 in one form, the form Windows gives its ports; every other
// spelling names no port, here as in the port list, the serial lines and
// kavor-cli's --port, which all ask PortName.
TEST_P(ComNames, AreTakenInOneFormOnly)
{
    const ComCase& c = GetParam();
    EXPECT_EQ(comPortNumber(c.name), c.number);
    const std::optional<PortName> port = PortName::parse(c.name);
    ASSERT_EQ(port.has_value(), c.number > 0);
    EXPECT_EQ(whyNotPortName(c.name).empty(), c.number > 0) << whyNotPortName(c.name);
    if (!port) {
        EXPECT_EQ(whyNotPortName(c.name), "port se píše COM1 až COM255 nebo rfc2217://POČÍTAČ:PORT");
        EXPECT_EQ(comListForNames({c.name}), "");
        return;
    }
    EXPECT_FALSE(port->isNetwork());
    EXPECT_EQ(port->comNumber(), c.number);
    EXPECT_EQ(port->text(), c.name);
    EXPECT_EQ(comPortName(c.number), c.name);
    EXPECT_EQ(comListForNames({c.name}), c.name);
}

INSTANTIATE_TEST_SUITE_P(Forms, ComNames,
                         testing::Values(ComCase{"Lowest", "COM1", 1}, ComCase{"TwoDigits", "COM12", 12},
                                         ComCase{"Hundred", "COM100", 100}, ComCase{"Highest", "COM255", 255},
                                         ComCase{"Zero", "COM0", -1}, ComCase{"AboveTheHighest", "COM256", -1},
                                         ComCase{"FourDigits", "COM1000", -1}, ComCase{"NoNumber", "COM", -1},
                                         ComCase{"LeadingZero", "COM03", -1}, ComCase{"LeadingZeros", "COM003", -1},
                                         ComCase{"LowerCase", "com3", -1}, ComCase{"MixedCase", "Com3", -1},
                                         ComCase{"LetterAfter", "COM1a", -1}, ComCase{"Colon", "COM1:", -1},
                                         ComCase{"Sign", "COM+3", -1}, ComCase{"Space", "COM 3", -1},
                                         ComCase{"DevicePath", "\\\\.\\COM3", -1}, ComCase{"OtherDevice", "LPT1", -1},
                                         ComCase{"Empty", "", -1}),
                         [](const testing::TestParamInfo<ComCase>& info) { return std::string(info.param.label); });

// A network name is read once, with its address, and keeps its text.
TEST(PortName, ReadsANetworkNameWithItsAddress)
{
    const std::optional<PortName> port = PortName::parse("rfc2217://[FD00::20]:2001");
    ASSERT_TRUE(port);
    EXPECT_TRUE(port->isNetwork());
    EXPECT_EQ(port->comNumber(), 0);
    EXPECT_EQ(port->text(), "rfc2217://[FD00::20]:2001");
    EXPECT_EQ(port->network().host, "fd00::20");
    EXPECT_EQ(port->network().port, 2001);
    EXPECT_EQ(port->network().kind, Kind::IPv6);

    // A name that begins as a network name, in any case, is told what is
    // wrong with it; so is a network name that is no port name.
    EXPECT_FALSE(PortName::parse("rfc2217://riser-3"));
    EXPECT_EQ(whyNotPortName("rfc2217://riser-3"), "za počítačem chybí dvojtečka a číslo portu");
    EXPECT_EQ(whyNotPortName("RFC2217://riser-3:2001"), "začátek se píše malými písmeny: rfc2217://");
    EXPECT_EQ(whyNotPortName("rfc2217:riser-3:2001"), "chybí začátek rfc2217://");
    EXPECT_EQ(whyNotPortName("rfc2217://riser-3:2001"), "");
}

// Windows lists its ports by their COM names, in no order and possibly
// with names that are no port's.
TEST(ComList, KeepsTheComNamesInAscendingOrderOnce)
{
    EXPECT_EQ(comListForNames({"COM12", "COM3", "COM1", "COM3"}), "COM1,COM3,COM12");
    EXPECT_EQ(comListForNames({"COM120", "COM99", "COM255", "COM256", "COM100"}), "COM99,COM100,COM120,COM255");
    EXPECT_EQ(comListForNames({"CNCA0", "COM03", "com4", "COM", "COM7"}), "COM7");
    EXPECT_EQ(comListForNames({}), "");
}

// The port table: the caption is the number in at least two digits, the
// row keeps the whole name; entries that are no COM name are left out.
TEST(PortList, ReadsTheComNamesAndSkipsOtherEntries)
{
    EXPECT_EQ(parsePortList("COM1,COM3"), (std::vector<PortRow>{{"01", "COM1"}, {"03", "COM3"}}));
    EXPECT_EQ(parsePortList("COM12,COM3,COM120"),
              (std::vector<PortRow>{{"12", "COM12"}, {"03", "COM3"}, {"120", "COM120"}}));
    EXPECT_EQ(parsePortList(""), std::vector<PortRow>{});
    EXPECT_EQ(parsePortList("COM"), std::vector<PortRow>{});
    EXPECT_EQ(parsePortList("COM256,LPT1,COMx,COM03,COM7,"), (std::vector<PortRow>{{"07", "COM7"}}));
    EXPECT_EQ(portRowFor("rfc2217://riser-3:2001"), (PortRow{"rfc2217://riser-3:2001", "rfc2217://riser-3:2001"}));
}

// Probing goes by number, also where the captions' text would put 100
// before 99 and 120 between 12 and 13.
TEST(PortList, OffersThePortsInAscendingNumber)
{
    std::vector<std::string> names;
    for (const PortRow& row : portsInProbeOrder("COM120,COM13,COM100,COM2,COM99,COM12"))
        names.push_back(row.name);
    EXPECT_EQ(names, (std::vector<std::string>{"COM2", "COM12", "COM13", "COM99", "COM100", "COM120"}));
}

// The parser's IPv6 addresses are the system's: the same addresses taken
// and refused, and the same canonical text.
TEST(NetworkPortNames, ReadIPv6AsTheSystemDoes)
{
    const char* const addresses[] = {
        "::1",
        "1::",
        "fd00::20",
        "FD00:0000:0000:0000:0000:0000:0000:0020",
        "2001:db8:0:0:1:0:0:1",
        "2001:db8::1:0:0:1",
        "0:0:1:0:0:0:0:0",
        "1:0:0:2:0:0:0:3",
        "::ffff:10.0.0.1",
        "::1.2.3.4",
        "::ffff:1:2",
        "1:2:3:4:5:6:7::",
        "::2:3:4:5:6:7:8",
        "1:2:3:4:5:6:1.2.3.4",
        "a:b:c:d:e:f:0:0",
        ":",
        ":::",
        "1:2",
        "1::2::3",
        "::ffff:1.2.3",
        "::1.2.3.4:5",
        "1.2.3.4::",
        "g::1",
        "::12345",
        "1:2:3:4:5:6:7:8:9",
        "::ffff:01.2.3.4",
        "",
        "1:2:3:4:5:6:7:8::",
    };
    for (const char* a : addresses) {
        in6_addr system{};
        const bool valid = ::inet_pton(AF_INET6, a, &system) == 1;
        const std::optional<NetworkAddress> parsed = parseNetworkPortName("rfc2217://[" + std::string(a) + "]:2001");
        ASSERT_EQ(parsed.has_value(), valid) << a;
        if (!parsed)
            continue;
        char text[INET6_ADDRSTRLEN];
        ASSERT_NE(::inet_ntop(AF_INET6, &system, text, sizeof text), nullptr);
        EXPECT_EQ(parsed->host, text) << a;
    }
}

} // namespace
