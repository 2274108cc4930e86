#pragma once

#include "bus/BusLink.h"
#include "bus/PortNames.h"

#include <QStringList>

#include <string>
#include <vector>

// The ports detection probes: the system's (in probe order), then the
// network converters the user listed ("rfc2217://HOST:PORT"), in the list's
// order. The window and kavor-cli both probe so.
std::vector<PortRow> withNetworkPorts(std::vector<PortRow> rows, const QStringList& networkPorts);

enum class ConverterKind { None, Rs232, Usb };

// The status bar text for a detection result: "  RS232", "  USB", "  CHYBA!".
const char* converterStatusText(ConverterKind kind);
// The converter's name in a sentence or a file: "RS232", "USB"; empty for
// none.
std::string converterName(ConverterKind kind);

// Which converter a valid identification body names: index 0 must be 170
// and indexes 1 to 3 "BYX" (RS-232) or "KZV" (USB).
ConverterKind converterInReply(const std::vector<uint8_t>& body);

// What the probe of one port found.
struct PortProbe {
    enum class Result {
        Converter,     // a converter answered
        NoAnswer,      // nothing came back
        BadReply,      // a reply came, but spoiled (see outcome)
        NotAConverter, // a valid reply from a device that is no converter
        CannotOpen,    // the port could not be opened
        LineFailed,    // the line failed during the probe
    };
    std::string port; // "COM3"
    Result result = Result::NoAnswer;
    TrafficEvent::Outcome outcome = TrafficEvent::Outcome::NoAnswer;
    LineFailure failure = LineFailure::None;
    std::string error; // the line error's text, for CannotOpen and LineFailed
};

// Probes the ports in the given order with the identification exchange at
// address 255 and stops at the first converter that answers correctly,
// leaving its name as link.portName(). A port that cannot be opened, does
// not answer, answers wrongly or fails during its probe is skipped. When
// none answers, portName() is the last port probed (unchanged for an
// empty table). With probes, what each probe found is added there.
ConverterKind detectConverter(BusLink& link, const std::vector<PortRow>& rows,
                              std::vector<PortProbe>* probes = nullptr);

// Why a port failed, in the words the user reads in the status bar's hint
// and under an error box: "COM3 (/dev/ttyUSB0, <adapter>): bez odpovědi".
// For access denied it says which group to join, and how.
std::string portProbeText(const PortProbe& probe, const PortSystem::Device& device);
// The reason given under "Chyba otevření seriového portu.": the line error,
// and for access denied what to do about it.
std::string openFailureReason(const std::string& error, LineFailure failure, const PortSystem::Device& device);
// openFailureReason for the link's last open of its port. It names the port
// ("port COM3: ..."), so a message around it names it no more.
std::string openFailure(BusLink& link);
// The whole hint of the converter's status panel after a detection.
std::string detectionHint(const std::vector<PortProbe>& probes, PortSystem& ports);
