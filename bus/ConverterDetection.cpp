#include "bus/ConverterDetection.h"

#include <cctype>

std::vector<PortRow> parsePortList(const std::string& list)
{
    std::vector<PortRow> rows;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string entry = list.substr(start, end - start);
        const std::string digits = entry.size() > 3 ? entry.substr(3) : std::string();
        const bool valid = entry.compare(0, 3, "COM") == 0 && (digits.size() == 1 || digits.size() == 2)
            && std::isdigit(static_cast<unsigned char>(digits[0]))
            && std::isdigit(static_cast<unsigned char>(digits.back()));
        if (valid)
            rows.push_back({digits.size() == 1 ? "0" + digits : digits, digits});
        start = end + 1;
    }
    return rows;
}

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

ConverterKind converterInReply(const std::array<uint8_t, 15>& body)
{
    if (body[0] != 170)
        return ConverterKind::None;
    const std::string code{static_cast<char>(body[1]), static_cast<char>(body[2]), static_cast<char>(body[3])};
    if (code == "BYX")
        return ConverterKind::Rs232;
    if (code == "KZV")
        return ConverterKind::Usb;
    return ConverterKind::None;
}

ConverterKind detectConverter(BusLink& link, const std::vector<PortRow>& rows)
{
    for (const PortRow& row : rows) {
        link.portNumber = row.number;
        ConverterKind found = ConverterKind::None;
        try {
            link.OtevriPort();
            if (link.portError == 0 && link.identify(BusLink::converterAddress) == BusLink::Reply::Valid)
                found = converterInReply(link.rxBuf);
        } catch (const ESynaSerError&) {
            // The probe of this port failed; its port object is released
            // below like after any other probe.
            if (link.processMessages)
                link.processMessages();
        }
        link.ZavriPort();
        if (found != ConverterKind::None)
            return found;
    }
    return ConverterKind::None;
}
