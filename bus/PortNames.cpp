/*
 * Decides which texts name a port, and turns them into COM numbers, network addresses, port table
 * rows or a Czech reason for refusal. Network names pass through check, which takes off the scheme
 * and the port and hands the rest to checkHost, where brackets, a numeric last label or neither
 * select IPv6, IPv4 or a host name. Parsing and explaining share that one path: an empty reason
 * means accepted, and the address filled in on the way counts only then. COM names go through
 * comPortNumber, on which the list and row functions rest.
 */
#include "bus/PortNames.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

const std::string scheme = "rfc2217://";

const char* const ipv4Form = "adresa IPv4 se píše čtyřmi desítkovými čísly 0 až 255 bez úvodních nul";
const char* const unspecified = "adresa 0.0.0.0 ani [::] neoznačuje žádný převodník";

// Compares against ASCII directly because std::isdigit is undefined for negative char values,
// which the bytes of accented UTF-8 letters can be.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Valid only for characters that passed isHexDigit. Setting bit 0x20 turns an upper-case letter
// into its lower-case one: 'F' (0x46) becomes 'f' (0x66), which gives 15.
int hexValue(char c)
{
    return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}

// True for an empty text, so a caller that needs at least one character has to test for that
// itself.
bool allOf(const std::string& text, bool (*test)(char))
{
    for (char c : text)
        if (!test(c))
            return false;
    return true;
}

// Changes ASCII letters only and leaves other bytes alone, so the result does not depend on the
// locale.
std::string lowered(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    return text;
}

// Gives one part more than there are separators, and keeps empty parts: "a..b" gives "a", "" and
// "b", and an empty text gives one empty part. The callers rely on this to notice doubled, leading
// and trailing separators.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// A number of plain dotted decimal: 0 to 255, no leading zero, no sign.
std::optional<uint8_t> decimalOctet(const std::string& part)
{
    // The length and digit tests come before std::stoi, which would throw on a text without digits
    // or on a number too large. "0" passes, "00" and "010" do not.
    if (part.empty() || part.size() > 3 || !allOf(part, isDigit) || (part.size() > 1 && part[0] == '0'))
        return std::nullopt;
    const int value = std::stoi(part);
    if (value > 255)
        return std::nullopt;
    return static_cast<uint8_t>(value);
}

// Four numbers of plain dotted decimal; nothing else.
std::optional<std::array<uint8_t, 4>> dottedDecimal(const std::string& text)
{
    const std::vector<std::string> parts = split(text, '.');
    if (parts.size() != 4)
        return std::nullopt;
    std::array<uint8_t, 4> address{};
    for (size_t i = 0; i < 4; ++i) {
        const std::optional<uint8_t> octet = decimalOctet(parts[i]);
        if (!octet)
            return std::nullopt;
        address[i] = *octet;
    }
    return address;
}

// An IPv6 address in the text form of RFC 4291: eight groups of one to four
// hex digits, one run of zero groups written "::", and the last two groups
// optionally as an IPv4 address in plain dotted decimal. No zone.
std::optional<std::array<uint8_t, 16>> ipv6Address(const std::string& text)
{
    // The second search starts one character after the first hit, so that ":::" is also found to
    // hold two overlapping gaps and is refused.
    const size_t gap = text.find("::");
    if (gap != std::string::npos && text.find("::", gap + 1) != std::string::npos)
        return std::nullopt;
    // The groups before and after the gap (all of them when there is none).
    std::vector<uint16_t> groups[2];
    const std::string pieces[2] = {gap == std::string::npos ? text : text.substr(0, gap),
                                   gap == std::string::npos ? std::string() : text.substr(gap + 2)};
    for (int side = 0; side < 2; ++side) {
        // An empty side is normal next to a gap, as in "::1" or "fd00::". Without this test split
        // would return one empty group, and the address would be refused.
        if (pieces[side].empty())
            continue;
        const std::vector<std::string> parts = split(pieces[side], ':');
        for (size_t i = 0; i < parts.size(); ++i) {
            const std::string& part = parts[i];
            const bool last = i + 1 == parts.size() && (side == 1 || gap == std::string::npos);
            if (last && part.find('.') != std::string::npos) {
                const std::optional<std::array<uint8_t, 4>> v4 = dottedDecimal(part);
                if (!v4)
                    return std::nullopt;
                groups[side].push_back(static_cast<uint16_t>((*v4)[0] << 8 | (*v4)[1]));
                groups[side].push_back(static_cast<uint16_t>((*v4)[2] << 8 | (*v4)[3]));
                continue;
            }
            if (part.empty() || part.size() > 4 || !allOf(part, isHexDigit))
                return std::nullopt;
            // At most four hex digits were let through, so the shifts cannot push a digit out of
            // the 16 bits.
            uint16_t value = 0;
            for (char c : part)
                value = static_cast<uint16_t>(value << 4 | hexValue(c));
            groups[side].push_back(value);
        }
    }
    const size_t count = groups[0].size() + groups[1].size();
    // Without a gap there must be exactly eight groups. With one, seven at most, so that "::"
    // stands for at least one zero group.
    if (gap == std::string::npos ? count != 8 : count > 7)
        return std::nullopt;
    // The groups before the gap fill the array from the front, those after it from the back, and
    // the zeros left between are the gap. "fd00::20" puts 0xfd00 at index 0 and 0x20 at index 7.
    std::array<uint16_t, 8> all{};
    for (size_t i = 0; i < groups[0].size(); ++i)
        all[i] = groups[0][i];
    for (size_t i = 0; i < groups[1].size(); ++i)
        all[8 - groups[1].size() + i] = groups[1][i];
    std::array<uint8_t, 16> address{};
    for (size_t i = 0; i < 8; ++i) {
        address[2 * i] = static_cast<uint8_t>(all[i] >> 8);
        address[2 * i + 1] = static_cast<uint8_t>(all[i]);
    }
    return address;
}

// The canonical text of RFC 5952: lower-case hex without leading zeros, the
// longest run of two or more zero groups (the first of equal ones) as "::",
// and an IPv4 address mapped or embedded in the last two groups in dotted
// decimal (as inet_ntop writes it).
std::string ipv6Text(const std::array<uint8_t, 16>& address)
{
    uint16_t groups[8];
    for (size_t i = 0; i < 8; ++i)
        groups[i] = static_cast<uint16_t>(address[2 * i] << 8 | address[2 * i + 1]);
    // Starting at length 1 keeps a single zero group from being shortened, and the strict
    // comparison below keeps the first of equal runs. In fd00:0:0:1:0:0:0:20 the run of three at
    // index 4 beats the run of two at index 1, giving "fd00:0:0:1::20".
    int bestStart = -1, bestLength = 1;
    for (int i = 0; i < 8;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && groups[j] == 0)
            ++j;
        if (j - i > bestLength) {
            bestStart = i;
            bestLength = j - i;
        }
        i = j;
    }
    // Six leading zero groups, or five followed by ffff, select the dotted tail. "::1" has seven
    // leading zero groups and so stays in hex.
    const bool dottedTail = bestStart == 0 && (bestLength == 6 || (bestLength == 5 && groups[5] == 0xFFFF));
    std::string text;
    for (int i = 0; i < 8; ++i) {
        if (dottedTail && i == 6) {
            // After "::ffff" a colon is still due; after a bare "::" another would make three.
            // text is not empty here, because a dotted tail implies a run at index 0.
            if (text.back() != ':')
                text += ':';
            text += std::to_string(address[12]) + "." + std::to_string(address[13]) + "." + std::to_string(address[14])
                  + "." + std::to_string(address[15]);
            break;
        }
        if (i == bestStart) {
            text += "::";
            // Stops on the last group of the run, as the loop's own increment steps past it.
            i += bestLength - 1;
            continue;
        }
        if (!text.empty() && text.back() != ':')
            text += ':';
        // Room for four hex digits and the terminating zero, the longest a 16-bit group can be.
        char group[5];
        std::snprintf(group, sizeof group, "%x", groups[i]);
        text += group;
    }
    return text;
}

bool isUnspecified(const std::array<uint8_t, 16>& address)
{
    // All zeros, or 0.0.0.0 mapped into IPv6 (::ffff:0.0.0.0).
    bool mapped = address[10] == 0xFF && address[11] == 0xFF;
    for (size_t i = 0; i < 16; ++i)
        if (address[i] != 0 && !(mapped && (i == 10 || i == 11)))
            return false;
    return true;
}

bool isNameCharacter(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == '.';
}

// What inet_aton would read as an IPv4 address: a last label of digits, or
// of "0x" and hex digits.
bool looksNumeric(const std::string& label)
{
    // The empty label needs its own test because allOf accepts it. In the hex form below that
    // acceptance is wanted: a bare "0x" counts as numeric too.
    if (!label.empty() && allOf(label, isDigit))
        return true;
    return label.size() >= 2 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X')
        && allOf(label.substr(2), isHexDigit);
}

// The reason the host is refused, or empty with *out filled in.
std::string checkHost(const std::string& host, NetworkAddress& out)
{
    if (host.empty())
        return "chybí počítač: název nebo adresa před dvojtečkou";
    // Either bracket alone is enough to enter, so a half-bracketed host is told about the brackets
    // and not about bad characters in a name.
    if (host.front() == '[' || host.back() == ']') {
        if (host.size() < 2 || host.front() != '[' || host.back() != ']')
            return "adresa IPv6 se píše celá v hranatých závorkách, například [fd00::20]";
        const std::optional<std::array<uint8_t, 16>> address = ipv6Address(host.substr(1, host.size() - 2));
        if (!address)
            return "v hranatých závorkách není platná adresa IPv6";
        if (isUnspecified(*address))
            return unspecified;
        // Stores the rebuilt text, so different spellings of one address yield the same host:
        // "FD00:0::20" becomes "fd00::20".
        out.host = ipv6Text(*address);
        out.kind = NetworkAddress::Kind::IPv6;
        return {};
    }
    // check cuts at the last colon, so a colon still in the host means an IPv6 address without
    // brackets. For "fd00::20" the "20" passes as the port, and the "fd00:" left over is caught
    // here.
    if (host.find(':') != std::string::npos)
        return "adresa IPv6 se píše v hranatých závorkách, například [fd00::20]";
    if (!allOf(host, isNameCharacter))
        return "název počítače smí obsahovat jen písmena bez diakritiky, číslice, tečky, pomlčky a podtržítka";
    std::vector<std::string> labels = split(host, '.');
    // A trailing dot does not hide a number before it.
    const std::string& last = labels.size() > 1 && labels.back().empty() ? labels[labels.size() - 2] : labels.back();
    if (looksNumeric(last)) {
        const std::optional<std::array<uint8_t, 4>> address = dottedDecimal(host);
        if (!address)
            return ipv4Form;
        if (*address == std::array<uint8_t, 4>{})
            return unspecified;
        // Needs no rewriting: dottedDecimal accepts just one spelling of each address.
        out.host = host;
        out.kind = NetworkAddress::Kind::IPv4;
        return {};
    }
    if (host.size() > 253)
        return "název počítače má nejvýš 253 znaků";
    // The empty label also rules out a leading dot, a doubled dot and a trailing dot.
    for (const std::string& label : labels)
        if (label.empty() || label.size() > 63)
            return "každá část názvu počítače mezi tečkami má 1 až 63 znaků";
    out.host = host;
    out.kind = NetworkAddress::Kind::Name;
    return {};
}

// The reason the name is refused, or empty with *out filled in.
std::string check(const std::string& name, NetworkAddress& out)
{
    if (name.compare(0, scheme.size(), scheme) != 0)
        return lowered(name.substr(0, scheme.size())) == scheme ? "začátek se píše malými písmeny: rfc2217://"
                                                                : "chybí začátek rfc2217://";
    const std::string rest = name.substr(scheme.size());
    // Tested before the port, because the test below would otherwise report "[fd00::20" as lacking
    // a port: a missing bracket is npos, which is greater than any colon position.
    if (!rest.empty() && rest.front() == '[' && rest.find(']') == std::string::npos)
        return "adresa IPv6 se píše celá v hranatých závorkách, například [fd00::20]";
    // The last colon separates the port, which leaves the colons inside an IPv6 address to the
    // host. An empty rest has no colon, so rest.front() below is not reached for it.
    const size_t colon = rest.rfind(':');
    // "[::1]" alone ends with a colon of its own, not with a port.
    if (colon == std::string::npos || (rest.front() == '[' && rest.find(']') > colon))
        return "za počítačem chybí dvojtečka a číslo portu";
    // Five digits at most keep std::stoul in range, and the comparison then refuses 65536 to
    // 99999. Refusing a leading zero also excludes port 0.
    const std::string port = rest.substr(colon + 1);
    if (port.empty() || port.size() > 5 || !allOf(port, isDigit) || port[0] == '0' || std::stoul(port) > 65535)
        return "port je číslo 1 až 65535 bez úvodních nul";
    // Written before the host is checked, so after a refusal the address may be half filled and
    // must not be used.
    out.port = static_cast<uint16_t>(std::stoul(port));
    return checkHost(rest.substr(0, colon), out);
}

} // namespace

std::optional<NetworkAddress> parseNetworkPortName(const std::string& name)
{
    NetworkAddress parsed;
    if (!check(name, parsed).empty())
        return std::nullopt;
    return parsed;
}

bool isNetworkPortName(const std::string& name)
{
    return parseNetworkPortName(name).has_value();
}

// Runs the same check as parseNetworkPortName, so a name gets a reason exactly when it does not
// parse.
std::string whyNotNetworkPortName(const std::string& name)
{
    NetworkAddress parsed;
    return check(name, parsed);
}

int comPortNumber(const std::string& name)
{
    // "COM" and one to three digits, the first no zero.
    if (name.size() < 4 || name.size() > 6 || name.compare(0, 3, "COM") != 0 || name[3] == '0')
        return -1;
    // The length test above leaves one to three characters here, so std::stoi cannot overflow once
    // they are known to be digits. 256 to 999 are refused by the range test.
    const std::string digits = name.substr(3);
    if (!allOf(digits, isDigit))
        return -1;
    const int number = std::stoi(digits);
    return number >= firstComNumber && number <= lastComNumber ? number : -1;
}

std::string comPortName(int number)
{
    return "COM" + std::to_string(number);
}

std::string comPortRange()
{
    return comPortName(firstComNumber) + " až " + comPortName(lastComNumber);
}

std::string comListForNames(const std::vector<std::string>& comNames)
{
    std::vector<int> numbers;
    for (const std::string& name : comNames) {
        const int com = comPortNumber(name);
        if (com > 0)
            numbers.push_back(com);
    }
    // std::unique drops only neighbouring duplicates, so the numbers must be sorted first. COM12,
    // COM3, COM3 gives "COM3,COM12".
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    std::string list;
    for (int com : numbers) {
        if (!list.empty())
            list += ',';
        list += comPortName(com);
    }
    return list;
}

std::optional<PortName> PortName::parse(const std::string& name)
{
    PortName parsed;
    parsed.text_ = name;
    parsed.com_ = comPortNumber(name);
    if (parsed.com_ > 0)
        return parsed;
    // comPortNumber returned -1, but isNetwork() tests for 0, so the value has to be reset before
    // a network name is returned.
    parsed.com_ = 0;
    if (!check(name, parsed.network_).empty())
        return std::nullopt;
    return parsed;
}

std::string whyNotPortName(const std::string& name)
{
    // COM names leave first, so the network rules below are not applied to them.
    if (comPortNumber(name) > 0)
        return {};
    // Whatever begins as the network form, in any case of the letters, is
    // told what is wrong with it.
    if (lowered(name.substr(0, 8)) == "rfc2217:")
        return whyNotNetworkPortName(name);
    return "port se píše " + comPortRange() + " nebo rfc2217://POČÍTAČ:PORT";
}

PortRow portRowFor(const std::string& name)
{
    const int com = comPortNumber(name);
    // The caption is the whole name for whatever is not a COM name, which covers network ports.
    // The name is not validated here.
    if (com < 0)
        return {name, name};
    return {com < 10 ? "0" + std::to_string(com) : std::to_string(com), name};
}

std::vector<PortRow> parsePortList(const std::string& list)
{
    std::vector<PortRow> rows;
    size_t start = 0;
    // The condition admits start == list.size(), so the entry after a trailing comma is looked at
    // too; it is empty and dropped. After the last entry start becomes size + 1, which ends the
    // loop.
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string entry = list.substr(start, end - start);
        // Entries are not trimmed, so in "COM1, COM3" the second begins with a space and is left
        // out. Network names are left out as well, and duplicates stay.
        if (comPortNumber(entry) > 0)
            rows.push_back(portRowFor(entry));
        start = end + 1;
    }
    return rows;
}

std::vector<PortRow> portsInProbeOrder(const std::string& list)
{
    std::vector<PortRow> rows = parsePortList(list);
    // Compares numbers because as text "COM12" would come before "COM3". parsePortList lets only
    // COM names through, so no -1 takes part in the ordering.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const PortRow& a, const PortRow& b) { return comPortNumber(a.name) < comPortNumber(b.name); });
    return rows;
}
