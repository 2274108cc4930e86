#include "settings/IniSettings.h"

#include <QFile>
#include <QSaveFile>

#include <map>

// The file is read and written here, not through QSettings. QSettings keeps
// whatever it cannot parse and may drop the keys after it; its status()
// reports a damaged file it read in the same way as a file it could not
// write; and it keeps each file it has read in a cache for the process,
// which it does not read again when the file was replaced in the same
// millisecond with the same size. The file holds two integers, so a reader
// and a writer of its simple form are short and do exactly what the program
// needs.

namespace {

// Section and key names the file may hold: letters, digits and underscores.
bool isPlainName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (!((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_'))
            return false;
    }
    return true;
}

} // namespace

IniValues parseIniText(const QByteArray& data)
{
    IniValues values;
    QString section;
    for (const QByteArray& line : data.split('\n')) {
        QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(QChar(0xFEFF))) // a byte order mark before the first line
            text = text.mid(1).trimmed();
        if (text.startsWith('[') && text.endsWith(']')) {
            section = text.mid(1, text.size() - 2).trimmed();
            continue;
        }
        const qsizetype equals = text.indexOf('=');
        if (equals <= 0)
            continue;
        const QString key = text.left(equals).trimmed();
        bool isNumber = false;
        const int value = text.mid(equals + 1).trimmed().toInt(&isNumber);
        if (isNumber && isPlainName(section) && isPlainName(key))
            values[section][key] = value;
    }
    return values;
}

QByteArray iniText(const IniValues& values)
{
    QByteArray text;
    for (const auto& [section, keys] : values) {
        if (!text.isEmpty())
            text += '\n';
        text += '[' + section.toUtf8() + "]\n";
        for (const auto& [key, value] : keys)
            text += key.toUtf8() + '=' + QByteArray::number(value) + '\n';
    }
    return text;
}

namespace {

IniValues readValues(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseIniText(file.readAll());
}

} // namespace

int IniSettings::readInt(const QString& section, const QString& key, int fallback) const
{
    const IniValues values = readValues(path_);
    const auto inSection = values.find(section);
    if (inSection == values.end())
        return fallback;
    const auto entry = inSection->second.find(key);
    return entry == inSection->second.end() ? fallback : entry->second;
}

bool IniSettings::writeInt(const QString& section, const QString& key, int value) const
{
    // The whole file is written anew: the entries it holds readably and the
    // new value, without whatever damage it had.
    IniValues values = readValues(path_);
    values[section][key] = value;
    const QByteArray text = iniText(values);

    // The new file takes the old one's place only once it is completely
    // written; until then, and when anything fails, the old file stays.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(text) != text.size() || !file.flush())
        return false;
    return file.commit();
}
