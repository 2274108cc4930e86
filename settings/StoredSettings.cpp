#include "settings/StoredSettings.h"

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
