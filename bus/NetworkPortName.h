#pragma once

#include <cstdint>
#include <optional>
#include <string>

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
struct NetworkPortName {
    enum class Kind { Name, IPv4, IPv6 };
    // The host as it is connected to: the name as typed, or the address in
    // its canonical text (an IPv6 address without its brackets).
    std::string host;
    uint16_t port = 0;
    Kind kind = Kind::Name;
};

std::optional<NetworkPortName> parseNetworkPortName(const std::string& name);
bool isNetworkPortName(const std::string& name);

// Why a name is refused as a network port name, in Czech words for the user
// ("adresa IPv4 se píše čtyřmi desítkovými čísly 0 až 255 bez úvodních
// nul"); empty when it is a network port name.
std::string whyNotNetworkPortName(const std::string& name);
