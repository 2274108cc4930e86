#include "bus/NetworkPortName.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace {

// Reasons that several cases share, compared whole with what the parser gives; a change of wording
// there must be repeated here.
const char* const ipv4Form = "adresa IPv4 se píše čtyřmi desítkovými čísly 0 až 255 bez úvodních nul";
const char* const unspecified = "adresa 0.0.0.0 ani [::] neoznačuje žádný převodník";
const char* const noIpv6 = "v hranatých závorkách není platná adresa IPv6";
// The next two differ by one word and by case: this one is for an address with no brackets, as in
// "::1:7000", the other for a bracket opened and not closed, as in "[::1:7000".
const char* const ipv6Brackets = "adresa IPv6 se píše v hranatých závorkách, například [fd00::20]";
const char* const wholeBrackets = "adresa IPv6 se píše celá v hranatých závorkách, například [fd00::20]";
const char* const characters =
    "název počítače smí obsahovat jen písmena bez diakritiky, číslice, tečky, pomlčky a podtržítka";
const char* const labels = "každá část názvu počítače mezi tečkami má 1 až 63 znaků";
// One reason for five faults of the port: empty, 0, 65536, 02001 and 20x1.
const char* const portRange = "port je číslo 1 až 65535 bez úvodních nul";

using Kind = NetworkPortName::Kind;

struct NameCase {
    // Becomes part of the test's name, so it must be unique in the suite and hold only letters,
    // digits and underscores, which GoogleTest requires. The port name itself could not serve.
    const char* label;
    std::string name;
    // Null is what marks a refused case. Where it is set, it may differ from the text typed: an
    // IPv6 host is expected without brackets and in canonical form.
    const char* host; // as connected to; nullptr: refused
    uint16_t port;
    Kind kind;
    const char* why; // the reason given when refused
};
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.name;
}

// The empty reason is checked too: whyNotNetworkPortName must return nothing for a name that is
// taken.
NameCase accepted(const char* label, std::string name, const char* host, uint16_t port, Kind kind)
{
    return {label, std::move(name), host, port, kind, ""};
}
// Port 0 and Kind::Name only fill the fields; the test doesn't compare them for a refused name.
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
    const std::optional<NetworkPortName> parsed = parseNetworkPortName(c.name);
    // Must be an assertion that stops the test: past it, a parsed name surely has a non-null host
    // to compare with. On a mismatch the parser's own reason is printed.
    ASSERT_EQ(parsed.has_value(), c.host != nullptr) << whyNotNetworkPortName(c.name);
    EXPECT_EQ(isNetworkPortName(c.name), c.host != nullptr);
    EXPECT_EQ(whyNotNetworkPortName(c.name), c.why);
    if (parsed) {
        EXPECT_EQ(parsed->host, c.host);
        EXPECT_EQ(parsed->port, c.port);
        EXPECT_EQ(parsed->kind, c.kind);
    }
}

// The line between a host name and a bad IPv4 address runs through the last label: "riser.0x10"
// ends in a number and is refused as an address, while "10.riser.example" and "cafe" are names.
// Lengths are tested just past their limits: a label of 64, and a name of 63 + 1 + 63 + 1 + 63 + 1
// + 62 = 254 characters, whose labels are each within 63, so that only the total can refuse it.
INSTANTIATE_TEST_SUITE_P(
    Forms, NetworkPortNames,
    testing::Values(
        accepted("DottedDecimal", "rfc2217://192.168.1.20:2001", "192.168.1.20", 2001, Kind::IPv4),
        accepted("Loopback", "rfc2217://127.0.0.1:2001", "127.0.0.1", 2001, Kind::IPv4),
        accepted("ZerosAlone", "rfc2217://10.0.0.5:1", "10.0.0.5", 1, Kind::IPv4),
        accepted("HighestOctets", "rfc2217://255.255.255.254:65535", "255.255.255.254", 65535, Kind::IPv4),
        accepted("HostName", "rfc2217://riser-3.example:65535", "riser-3.example", 65535, Kind::Name),
        accepted("SingleLabel", "rfc2217://host:1", "host", 1, Kind::Name),
        accepted("DigitsBeforeTheLastLabel", "rfc2217://10.riser.example:2001", "10.riser.example", 2001,
                 Kind::Name),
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
        refused("NameOf254", "rfc2217://" + std::string(63, 'a') + "." + std::string(63, 'b') + "."
                                 + std::string(63, 'c') + "." + std::string(62, 'd') + ":2001",
                "název počítače má nejvýš 253 znaků"),
        refused("NoHost", "rfc2217://:2001", "chybí počítač: název nebo adresa před dvojtečkou"),
        refused("NoPort", "rfc2217://host", "za počítačem chybí dvojtečka a číslo portu"),
        refused("IPv6WithoutPort", "rfc2217://[::1]", "za počítačem chybí dvojtečka a číslo portu"),
        refused("EmptyPort", "rfc2217://host:", portRange),
        refused("PortZero", "rfc2217://host:0", portRange),
        refused("PortAbove65535", "rfc2217://host:65536", portRange),
        refused("PortWithALeadingZero", "rfc2217://host:02001", portRange),
        refused("PortNotANumber", "rfc2217://host:20x1", portRange),
        refused("OtherScheme", "telnet://host:7000", "chybí začátek rfc2217://"),
        refused("ComName", "COM3", "chybí začátek rfc2217://"),
        refused("UpperCaseScheme", "RFC2217://host:7000", "začátek se píše malými písmeny: rfc2217://")),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

// The parser's IPv6 addresses are the system's: the same addresses taken
// and refused, and the same canonical text.
TEST(NetworkPortName, ReadsIPv6AsTheSystemDoes)
{
    // No results are written here, as the system supplies them. From ":" on, the texts are
    // malformed. Among the good ones, "2001:db8:0:0:1:0:0:1" has two equal runs of zeros, of which
    // the first is shortened, giving 2001:db8::1:0:0:1. The unspecified address "::" can't be
    // added: the system takes it, but the parser refuses it by a rule of its own.
    const char* const addresses[] = {
        "::1", "1::", "fd00::20", "FD00:0000:0000:0000:0000:0000:0000:0020", "2001:db8:0:0:1:0:0:1",
        "2001:db8::1:0:0:1", "0:0:1:0:0:0:0:0", "1:0:0:2:0:0:0:3", "::ffff:10.0.0.1", "::1.2.3.4",
        "::ffff:1:2", "1:2:3:4:5:6:7::", "::2:3:4:5:6:7:8", "1:2:3:4:5:6:1.2.3.4", "a:b:c:d:e:f:0:0",
        ":", ":::", "1:2", "1::2::3", "::ffff:1.2.3", "::1.2.3.4:5", "1.2.3.4::", "g::1", "::12345",
        "1:2:3:4:5:6:7:8:9", "::ffff:01.2.3.4", "", "1:2:3:4:5:6:7:8::",
    };
    for (const char* a : addresses) {
        in6_addr system{};
        // Only 1 means a valid address; inet_pton returns 0 for text that is none.
        const bool valid = ::inet_pton(AF_INET6, a, &system) == 1;
        // The scheme, brackets and port are good in each round, so the address alone decides
        // whether the name is taken.
        const std::optional<NetworkPortName> parsed =
            parseNetworkPortName("rfc2217://[" + std::string(a) + "]:2001");
        // Stops at the first address on which the two disagree, and names it; later ones are then
        // not tried.
        ASSERT_EQ(parsed.has_value(), valid) << a;
        // Both refused it, so there is no address to write out and compare.
        if (!parsed)
            continue;
        // INET6_ADDRSTRLEN has room for the longest IPv6 text with its closing zero.
        char text[INET6_ADDRSTRLEN];
        ASSERT_NE(::inet_ntop(AF_INET6, &system, text, sizeof text), nullptr);
        // Compares the text, not just the address: "FD00:0000:0000:0000:0000:0000:0000:0020" must
        // come out as "fd00::20", so that one address has one spelling.
        EXPECT_EQ(parsed->host, text) << a;
    }
}

} // namespace
