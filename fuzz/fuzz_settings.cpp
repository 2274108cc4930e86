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

    // What the window stores when the speed changes: into the section as
    // the file spells it ([radio] is [Radio]).
    std::string name = "Radio";
    for (const auto& section : values)
        if (QByteArray::fromStdString(section.first).compare("Radio", Qt::CaseInsensitive) == 0)
            name = section.first;
    std::map<std::string, std::string>& radio = values[name];
    const auto baud = radio.find("Baud");
    const std::string stored = baud != radio.end() && baud->second == "2400" ? "19200" : "2400";
    radio["Baud"] = stored;
    const IniValues back = parseIniText(iniText(values));
    const std::map<std::string, std::string>* section = iniSection(back, "radio");
    check(section && section->count("Baud") && section->at("Baud") == stored);
    return 0;
}
