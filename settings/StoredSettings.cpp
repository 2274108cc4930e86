/*
 * Stores the program's numbers and its list of network converters in one INI file. Each number is
 * described by a Key, which readKey and writeKey hand to IniSettings; the list has its own
 * section. Getters read the file anew, so a stored value shows at the next call. Unfit values are
 * replaced or skipped while reading, and the file itself stays unchanged until something is
 * stored.
 */
#include "settings/StoredSettings.h"

#include "settings/FilesFolder.h"

#include "bus/PortNames.h"

#include <algorithm>

namespace {

// Where each value stands in the file, and its default.
struct Key {
    const char* section;
    const char* key;
    int fallback;
};

const Key highestKey{"UpDown", "Adr", StoredSettings::lowestAddress};
const Key baudKey{"Radio", "Baud", StoredSettings::slowBaudRate};
// A section of its own, one converter a key.
const char* const networkSection = "SitovePrevodniky";

int readKey(const IniSettings& file, const Key& k)
{
    return file.readInt(QLatin1String(k.section), QLatin1String(k.key), k.fallback);
}

bool writeKey(const IniSettings& file, const Key& k, int value)
{
    return file.writeInt(QLatin1String(k.section), QLatin1String(k.key), value);
}

} // namespace

QString StoredSettings::defaultPath()
{
    return filesPath(QStringLiteral("_config.ini"));
}

int StoredSettings::highest() const
{
    // A number outside the range reads as the nearer limit; a missing or unreadable one reads as
    // the lowest address.
    return std::clamp(readKey(file_, highestKey), lowestAddress, highestAddress);
}

bool StoredSettings::storeHighest(int address) const
{
    return writeKey(file_, highestKey, address);
}

int StoredSettings::storedBaud() const
{
    return readKey(file_, baudKey);
}

int32_t StoredSettings::baudRate() const
{
    // Any stored number other than the slow rate counts as the fast one, while a missing key gives
    // the slow rate through its default.
    return storedBaud() == slowBaudRate ? slowBaudRate : fastBaudRate;
}

bool StoredSettings::baudRateNeedsRewrite() const
{
    // Read once, so both comparisons judge the same value. A missing key yields the slow default
    // and asks for no rewrite.
    const int stored = storedBaud();
    return stored != slowBaudRate && stored != fastBaudRate;
}

bool StoredSettings::storeBaudRate(int32_t baudRate) const
{
    return writeKey(file_, baudKey, baudRate);
}

QStringList NetworkConverterList::notes() const
{
    QStringList notes;
    // An unreadable entry 3 gives "položka 3 v [SitovePrevodniky] je nečitelná, vynechána".
    for (const Skipped& entry : skipped)
        notes << QStringLiteral("položka %1 v [%2] %3, vynechána")
                     .arg(entry.key, QLatin1String(networkSection), entry.reason);
    return notes;
}

QStringList StoredSettings::networkConverters() const
{
    return networkConverterList().names;
}

NetworkConverterList StoredSettings::networkConverterList() const
{
    NetworkConverterList converters;
    QStringList keys; // the key of each name taken
    for (const IniListEntry& entry : file_.readList(QLatin1String(networkSection))) {
        // Looked up among the names already taken, before this one is added. With 1=A, 2=B, 3=A,
        // the third is skipped as repeating entry 1.
        const qsizetype earlier = converters.names.indexOf(entry.text);
        if (!entry.problem.isEmpty())
            converters.skipped.push_back({entry.key, entry.problem});
        else if (!isNetworkPortName(entry.text.toStdString()))
            converters.skipped.push_back(
                {entry.key, QStringLiteral("není adresa síťového převodníku (%1)").arg(entry.text)});
        else if (earlier >= 0)
            converters.skipped.push_back({entry.key, QStringLiteral("opakuje položku %1").arg(keys[earlier])});
        else {
            converters.names << entry.text;
            // Grows in step with names, so an index found there also gives the key here.
            keys << entry.key;
        }
    }
    return converters;
}

bool StoredSettings::storeNetworkConverters(const QStringList& names) const
{
    return file_.writeList(QLatin1String(networkSection), names);
}
