#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How ports are named. Every rule about a port's name lives here; nothing
// else takes a name apart.
//
// A serial port of the machine is named "COM" and its number, 1 to 255, in
// decimal without leading zeros: "COM3", "COM120". That is how Windows names
// its ports, and how the program names the serial devices of Linux (see
// PosixSerial.h). That one form is the only one: "COM03", "com3", "COM3:"
// and "COM256" name no port; a port list leaves them out and kavor-cli
// refuses them.
//
// A network port is named "rfc2217://HOST:PORT": a serial port behind a
// network device server that speaks the Telnet Com Port Control Option
// (RFC 2217), such as ser2net. PORT is the TCP port, 1 to 65535, without
// leading zeros. HOST is one of
//
//  - an IPv4 address in plain dotted decimal: four numbers 0 to 255 without
//    leading zeros ("192.168.1.20");
//  - an IPv6 address in brackets ("[fd00::20]");
//  - a host name: letters, digits, hyphens and underscores in labels of 1
//    to 63 characters between dots, whose last label is no number.
//
// The system's resolver also takes an IPv4 address in octal, in hex and in
// fewer than four parts ("127.0.0.010" is 127.0.0.8, "192.168.001.020" is
// 192.168.1.16, "127.1" is 127.0.0.1): an address typed with leading zeros
// would reach another converter, another riser's bus with the same unit
// addresses. So every such form is refused, as is the unspecified address
// (0.0.0.0, [::]), which names no converter.

constexpr int firstComNumber = 1;
constexpr int lastComNumber = 255;

// The number of a COM name ("COM3" gives 3); -1 for any other name.
int comPortNumber(const std::string& name);
// The COM name of a number from firstComNumber to lastComNumber: "COM3".
std::string comPortName(int number);
// The range of COM names in the user's words: "COM1 až COM255".
std::string comPortRange();

// The port list for a set of COM names: the port names among them, in
// ascending number, each once, separated by commas ("COM1,COM3,COM120").
std::string comListForNames(const std::vector<std::string>& comNames);

// Where a network port name points.
struct NetworkAddress {
    enum class Kind { Name, IPv4, IPv6 };
    // The host as it is connected to: the name as typed, or the address in
    // its canonical text (an IPv6 address without its brackets).
    std::string host;
    uint16_t port = 0;
    Kind kind = Kind::Name;
};

std::optional<NetworkAddress> parseNetworkPortName(const std::string& name);
bool isNetworkPortName(const std::string& name);
// Why a name is refused as a network port name, in Czech words for the user
// ("adresa IPv4 se píše čtyřmi desítkovými čísly 0 až 255 bez úvodních
// nul"); empty when it is a network port name.
std::string whyNotNetworkPortName(const std::string& name);

// A port name that has been checked: a COM port with its number, or a
// network port with its address. The name is read once, where it enters
// the serial layer, and handed on as this.
class PortName {
public:
    // The name read; none when it is neither form.
    static std::optional<PortName> parse(const std::string& name);

    bool isNetwork() const { return com_ == 0; }
    // 1 to 255; 0 for a network port.
    int comNumber() const { return com_; }
    // The address of a network port; empty for a COM port.
    const NetworkAddress& network() const { return network_; }
    // The name as given: "COM3", "rfc2217://192.168.1.20:2001".
    const std::string& text() const { return text_; }

private:
    PortName() = default;
    std::string text_;
    int com_ = 0;
    NetworkAddress network_;
};

// Why a name is no port name, in Czech words for the user; empty when it is
// one. A name that begins as a network port name is told what is wrong with
// it; any other, what a port name is.
std::string whyNotPortName(const std::string& name);

// One row of the port table: its caption (the sort key) and the whole name
// of its port.
struct PortRow {
    std::string caption; // the COM number in at least two digits: "03", "12", "120"; a network port's name
    std::string name;    // "COM3"; a network port's name
    bool operator==(const PortRow& o) const { return caption == o.caption && name == o.name; }
};

// The row of one port, by its whole name ("COM3" gives "03", "COM3").
PortRow portRowFor(const std::string& name);

// The rows of the COM names of a comma-separated port list
// ("COM1,COM12,COM3"), in list order; the entries that are no COM name are
// left out.
std::vector<PortRow> parsePortList(const std::string& list);

// The ports of a port list in the order they are offered and probed:
// ascending by number, in list order among equal numbers. The window's port
// table and kavor-cli both take them so.
std::vector<PortRow> portsInProbeOrder(const std::string& list);
