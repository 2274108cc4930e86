/*
 * Finds the port that has a bus converter behind it and words the outcome of each try for the
 * user. detectConverter() opens the listed ports in order, sends the identification request and
 * has converterInReply() judge the body, stopping at the first converter. A finished try can be
 * kept as a PortProbe, which portProbeText() words and detectionHint() gathers into a list. The
 * link's port name stays on the port tried last, so after a find it is the converter's port.
 */
#include "bus/ConverterDetection.h"

const char* converterStatusText(ConverterKind kind)
{
    switch (kind) {
    case ConverterKind::Rs232:
        return "  RS232";
    case ConverterKind::Usb:
        return "  USB";
    case ConverterKind::None:
        break;
    }
    return "  CHYBA!";
}

ConverterKind converterInReply(const std::vector<uint8_t>& body)
{
    // The size is checked first, so a short body is never read past its end. A body of 170, 66,
    // 89, 88 gives "BYX" and so Rs232; bytes after the fourth are ignored.
    if (body.size() < 4 || body[0] != 170)
        return ConverterKind::None;
    const std::string code{static_cast<char>(body[1]), static_cast<char>(body[2]), static_cast<char>(body[3])};
    if (code == "BYX")
        return ConverterKind::Rs232;
    if (code == "KZV")
        return ConverterKind::Usb;
    return ConverterKind::None;
}

std::string converterName(ConverterKind kind)
{
    // Without this, None would come back as "CHYBA!", its status text.
    if (kind == ConverterKind::None)
        return {};
    const std::string text = converterStatusText(kind);
    return text.substr(text.find_first_not_of(' '));
}

std::vector<PortRow> withNetworkPorts(std::vector<PortRow> rows, const QStringList& networkPorts)
{
    // Added at the end, so detectConverter() tries them after the rows already there; duplicates
    // are kept.
    for (const QString& name : networkPorts)
        rows.push_back(portRowFor(name.toStdString()));
    return rows;
}

std::string openFailure(BusLink& link)
{
    return openFailureReason(link.lastOpenError, link.lastOpenFailure, link.ports().describe(link.portName()));
}

ConverterKind detectConverter(BusLink& link, const std::vector<PortRow>& rows, std::vector<PortProbe>* probes)
{
    for (const PortRow& row : rows) {
        link.setPortName(row.name);
        ConverterKind found = ConverterKind::None;
        PortProbe probe;
        probe.port = link.portName();
        try {
            if (!link.OtevriPort()) {
                probe.result = PortProbe::Result::CannotOpen;
                probe.failure = link.lastOpenFailure;
                probe.error = link.lastOpenError;
            } else {
                const BusReply reply = link.identify(BusLink::converterAddress);
                probe.outcome = reply.heard;
                if (reply.valid())
                    found = converterInReply(reply.body);
                // The order matters: a valid reply without a known code must be ruled out before
                // silence is told from a spoiled, refused or incomplete reply or one with a wrong
                // sum.
                probe.result = found != ConverterKind::None                     ? PortProbe::Result::Converter
                             : reply.valid()                                    ? PortProbe::Result::NotAConverter
                             : probe.outcome == TrafficEvent::Outcome::NoAnswer ? PortProbe::Result::NoAnswer
                                                                                : PortProbe::Result::BadReply;
            }
        } catch (const ESynaSerError& e) {
            // The probe of this port failed; its port object is released
            // below like after any other probe.
            probe.result = PortProbe::Result::LineFailed;
            probe.failure = e.failure;
            probe.error = e.what();
            try {
                // An abort raised here leaves the loop before the common ZavriPort() below, so the
                // port is released in the handler before the abort goes on.
                link.giveTurn();
            } catch (const BusAborted&) {
                link.ZavriPort();
                throw;
            }
        }
        link.ZavriPort();
        // Stored before the return below, so a found converter is the last entry of the list.
        if (probes)
            probes->push_back(probe);
        if (found != ConverterKind::None)
            return found;
    }
    return ConverterKind::None;
}

namespace {

std::string accessAdvice(const PortSystem::Device& device)
{
    const std::string group = device.group.empty() ? "dialout" : device.group;
    return "Uživatel musí být členem skupiny „" + group + "“, které zařízení patří: sudo usermod -aG " + group
         + " $USER; změna platí po novém přihlášení.";
}

// The probe's error without the "port COM3: " its text starts with
// (lineErrorText): the probe's line names the port once, at its head.
std::string withoutPortName(const std::string& error, const std::string& port)
{
    const std::string head = "port " + port + ": ";
    // compare() cuts its count to the length of the error, so a text shorter than the head is just
    // unequal and comes back whole.
    return error.compare(0, head.size(), head) == 0 ? error.substr(head.size()) : error;
}

// "nelze otevřít – síťový převodník odmítl spojení", and no "nelze otevřít"
// twice when the cause has no words but the operation's.
std::string probeFailure(const std::string& what, const std::string& cause)
{
    return cause.compare(0, what.size(), what) == 0 ? cause : what + " – " + cause;
}

} // namespace

std::string openFailureReason(const std::string& error, LineFailure failure, const PortSystem::Device& device)
{
    std::string reason = error;
    if (failure == LineFailure::AccessDenied)
        reason += "\n" + accessAdvice(device);
    return reason;
}

std::string portProbeText(const PortProbe& probe, const PortSystem::Device& device)
{
    std::string text = probe.port;
    std::string where = device.path;
    if (!device.adapter.empty())
        where += (where.empty() ? "" : ", ") + device.adapter;
    // With neither a path nor an adapter known, the port's name stands without brackets.
    if (!where.empty())
        text += " (" + where + ")";
    text += ": ";
    switch (probe.result) {
    case PortProbe::Result::Converter:
        return text + "převodník odpovídá";
    case PortProbe::Result::NoAnswer:
        return text + "bez odpovědi";
    case PortProbe::Result::BadReply:
        return text + "chybná odpověď (" + outcomeWords(probe.outcome).toStdString() + ")";
    case PortProbe::Result::NotAConverter:
        return text + "odpovídá zařízení, které není převodníkem";
    case PortProbe::Result::CannotOpen:
        // The port's name must go first: probeFailure() looks for the operation's words at the
        // very start of the cause.
        return text
             + probeFailure("nelze otevřít",
                            openFailureReason(withoutPortName(probe.error, probe.port), probe.failure, device));
    case PortProbe::Result::LineFailed:
        break;
    }
    return text
         + probeFailure("chyba linky",
                        openFailureReason(withoutPortName(probe.error, probe.port), probe.failure, device));
}

std::string detectionHint(const std::vector<PortProbe>& probes, PortSystem& ports)
{
    // No probes means that no port was tried, which gets a sentence of its own instead of a
    // heading with nothing under it.
    if (probes.empty())
        return "Systém nenabízí žádný sériový port.";
    std::string hint = "Zkoušené porty:";
    for (const PortProbe& probe : probes)
        hint += "\n" + portProbeText(probe, ports.describe(probe.port));
    return hint;
}
