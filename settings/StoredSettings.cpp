#include "settings/StoredSettings.h"

#include "bus/Rfc2217Serial.h"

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
    return QStringLiteral("Files/_config.ini");
}

int StoredSettings::highest() const
{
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
    return storedBaud() == slowBaudRate ? slowBaudRate : fastBaudRate;
}

bool StoredSettings::baudRateNeedsRewrite() const
{
    const int stored = storedBaud();
    return stored != slowBaudRate && stored != fastBaudRate;
}

bool StoredSettings::storeBaudRate(int32_t baudRate) const
{
    return writeKey(file_, baudKey, baudRate);
}

QStringList StoredSettings::networkConverters() const
{
    QStringList names;
    for (const QString& name : file_.readList(QLatin1String(networkSection)))
        if (isNetworkPortName(name.toStdString()) && !names.contains(name))
            names << name;
    return names;
}

bool StoredSettings::storeNetworkConverters(const QStringList& names) const
{
    return file_.writeList(QLatin1String(networkSection), names);
}
