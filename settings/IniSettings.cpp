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

// A text as the file holds it: in double quotes, with no quote or control
// character inside.
bool isQuotedText(const QString& value)
{
    if (value.size() < 2 || !value.startsWith('"') || !value.endsWith('"'))
        return false;
    for (qsizetype i = 1; i + 1 < value.size(); ++i)
        if (value[i] == '"' || value[i].category() == QChar::Other_Control)
            return false;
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
        const QString value = text.mid(equals + 1).trimmed();
        bool isNumber = false;
        const int number = value.toInt(&isNumber);
        if ((isNumber || isQuotedText(value)) && isPlainName(section) && isPlainName(key))
            values[section][key] = isNumber ? QString::number(number) : value;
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
            text += key.toUtf8() + '=' + value.toUtf8() + '\n';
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

bool writeValues(const QString& path, const IniValues& values)
{
    // The whole file is written anew: the entries it holds readably and the
    // new values, without whatever damage it had.
    const QByteArray text = iniText(values);

    // The new file takes the old one's place only once it is completely
    // written; until then, and when anything fails, the old file stays.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(text) != text.size() || !file.flush())
        return false;
    return file.commit();
}

} // namespace

int IniSettings::readInt(const QString& section, const QString& key, int fallback) const
{
    const IniValues values = readValues(path_);
    const auto inSection = values.find(section);
    if (inSection == values.end())
        return fallback;
    const auto entry = inSection->second.find(key);
    bool isNumber = false;
    const int value = entry == inSection->second.end() ? 0 : entry->second.toInt(&isNumber);
    return isNumber ? value : fallback;
}

bool IniSettings::writeInt(const QString& section, const QString& key, int value) const
{
    IniValues values = readValues(path_);
    values[section][key] = QString::number(value);
    return writeValues(path_, values);
}

QStringList IniSettings::readList(const QString& section) const
{
    QStringList items;
    const IniValues values = readValues(path_);
    const auto inSection = values.find(section);
    if (inSection == values.end())
        return items;
    for (int n = 1;; ++n) {
        const auto entry = inSection->second.find(QString::number(n));
        if (entry == inSection->second.end() || !isQuotedText(entry->second))
            return items;
        items << entry->second.mid(1, entry->second.size() - 2);
    }
}

bool IniSettings::writeList(const QString& section, const QStringList& items) const
{
    IniValues values = readValues(path_);
    values.erase(section);
    for (int n = 0; n < items.size(); ++n) {
        const QString quoted = QLatin1Char('"') + items[n] + QLatin1Char('"');
        if (!isQuotedText(quoted))
            return false;
        values[section][QString::number(n + 1)] = quoted;
    }
    return writeValues(path_, values);
}
