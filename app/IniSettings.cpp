/*
 * Addresses each value as section/key through a QSettings built for that call; text that is not an
 * integer reads as the fallback.
 */
#include "app/IniSettings.h"

#include <QSettings>

int IniSettings::readInt(const QString& section, const QString& key, int fallback) const
{
    QSettings file(path_, QSettings::IniFormat);
    bool ok = false;
    const int value = file.value(section + '/' + key).toString().trimmed().toInt(&ok);
    return ok ? value : fallback;
}

bool IniSettings::writeInt(const QString& section, const QString& key, int value) const
{
    QSettings file(path_, QSettings::IniFormat);
    file.setValue(section + '/' + key, value);
    // Flushes now, because status reports a failed write only once it was tried.
    file.sync();
    return file.status() == QSettings::NoError;
}
