// The settings file as the window reads and writes it, with any content.
//
// Reading never fails; what is read is written back as a clean file that
// reads as the same values, with no entry it cannot read; and a value
// stored on top of them reads back as that value. The reader and the writer
// are fed in memory, so that a short run reaches millions of inputs; the
// file itself is read whole and written whole around them (the settings'
// tests check that).
#include "settings/IniSettings.h"

#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    IniValues values = parseIniText(bytes);
    IniKeys damaged;
    check(parseIniText(iniText(values), &damaged) == values);
    check(damaged.empty());

    // What the window stores when the speed changes.
    std::map<std::string, std::string>& radio = values["Radio"];
    const auto baud = radio.find("Baud");
    const std::string stored = baud != radio.end() && baud->second == "2400" ? "19200" : "2400";
    radio["Baud"] = stored;
    check(parseIniText(iniText(values)).at("Radio").at("Baud") == stored);
    return 0;
}
