#include "settings/IniSettings.h"

#include "settings/CheckedFile.h"

#include <algorithm>
#include <cctype>

#include <charconv>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string>

// The file is read and written here, not through QSettings. QSettings keeps
// whatever it cannot parse and may drop the keys after it; its status()
// reports a damaged file it read in the same way as a file it could not
// write; and it keeps each file it has read in a cache for the process,
// which it does not read again when the file was replaced in the same
// millisecond with the same size. The file holds two integers and a short
// list, so a reader and a writer of its simple form are short and do
// exactly what the program needs.
//
// The reader works on the file's bytes and copies only what it keeps, so
// that a long file of damage costs little more than a scan of its bytes.

namespace {

using Bytes = QByteArrayView;

bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

Bytes trimmed(Bytes b)
{
    qsizetype from = 0;
    qsizetype to = b.size();
    while (from < to && isBlank(b[from]))
        ++from;
    while (to > from && isBlank(b[to - 1]))
        --to;
    return b.sliced(from, to - from);
}

// Section and key names the file may hold: letters, digits and underscores.
bool isPlainName(Bytes name)
{
    if (name.isEmpty())
        return false;
    for (const char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

// A decimal number in the range of int, with an optional sign.
std::optional<int> decimal(Bytes text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    // Counted towards the negative end, which holds one more than the other.
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > -static_cast<long long>(std::numeric_limits<int>::min()))
            return std::nullopt;
    }
    if (!negative && value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(negative ? -value : value);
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

// The value of an entry as the file writes it, or none when it reads as
// neither a decimal number nor a quoted text. A text's bytes are kept as
// they are when they are ASCII; any other text is decoded and encoded
// again, so that what is kept is UTF-8 (a byte that is none reads as U+FFFD).
std::optional<std::string> readableValue(Bytes value)
{
    if (const std::optional<int> number = decimal(value)) {
        // As QString::number writes it.
        char digits[16];
        const char* end = std::to_chars(std::begin(digits), std::end(digits), *number).ptr;
        return std::string(static_cast<const char*>(digits), end);
    }
    if (value.size() < 2 || value.front() != '"' || value.back() != '"'
        || value.sliced(1, value.size() - 2).contains('"'))
        return std::nullopt;
    bool ascii = true;
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return std::nullopt;
        ascii = ascii && u < 0x80;
    }
    if (ascii)
        return std::string(value.data(), static_cast<size_t>(value.size()));
    const QString text = QString::fromUtf8(value);
    if (!isQuotedText(text))
        return std::nullopt;
    return text.toStdString();
}

} // namespace

namespace {

bool sameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The name a section is kept under: the first spelling met.
template <typename Map>
std::string keptName(const Map& map, const std::string& name)
{
    for (const auto& entry : map)
        if (sameName(entry.first, name))
            return entry.first;
    return name;
}

} // namespace

const std::map<std::string, std::string>* iniSection(const IniValues& values, const std::string& name)
{
    const auto found = values.find(keptName(values, name));
    return found != values.end() ? &found->second : nullptr;
}

IniValues parseIniText(const QByteArray& data, IniKeys* unreadable, IniRepeats* repeats)
{
    IniValues values;
    // The section the lines stand in, when its name is plain; its entries
    // are made only when a value is kept.
    Bytes section;
    bool sectionIsPlain = false;
    std::map<std::string, std::string>* sectionValues = nullptr;

    Bytes rest(data);
    // A byte order mark before the first line.
    if (rest.startsWith(Bytes("\xEF\xBB\xBF")))
        rest = rest.sliced(3);
    for (bool more = true; more;) {
        const qsizetype end = rest.indexOf('\n');
        more = end >= 0;
        const Bytes line = trimmed(more ? rest.first(end) : rest);
        if (more)
            rest = rest.sliced(end + 1);

        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = trimmed(line.sliced(1, line.size() - 2));
            sectionIsPlain = isPlainName(section);
            sectionValues = nullptr;
            continue;
        }
        if (!sectionIsPlain)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const Bytes key = trimmed(line.first(equals));
        if (!isPlainName(key))
            continue;
        const std::string name = keptName(values, std::string(section.data(), section.size()));
        const std::string keyName(key.data(), key.size());
        const Bytes written = trimmed(line.sliced(equals + 1));
        if (!sectionValues) {
            const auto found = values.find(name);
            sectionValues = found != values.end() ? &found->second : nullptr;
        }
        if (sectionValues && sectionValues->count(keyName)) {
            // Kept only when it reads: the text is shown to the user.
            if (repeats)
                (*repeats)[name].emplace_back(keyName, readableValue(written).value_or(std::string()));
            continue;
        }
        std::optional<std::string> value = readableValue(written);
        if (!value) {
            if (unreadable)
                (*unreadable)[keptName(*unreadable, name)].insert(keyName);
            continue;
        }
        if (!sectionValues)
            sectionValues = &values[name];
        (*sectionValues)[keyName] = std::move(*value);
    }
    return values;
}

QByteArray iniText(const IniValues& values)
{
    // The size is counted first, so that the text is made in one piece:
    // "[section]\n", a blank line between sections, "key=value\n".
    qsizetype size = 0;
    for (const auto& [section, keys] : values) {
        size += static_cast<qsizetype>(section.size()) + 4;
        for (const auto& [key, value] : keys)
            size += static_cast<qsizetype>(key.size() + value.size()) + 2;
    }
    QByteArray text;
    text.reserve(size);
    for (const auto& [section, keys] : values) {
        if (!text.isEmpty())
            text += '\n';
        text += '[';
        text += Bytes(section);
        text += "]\n";
        for (const auto& [key, value] : keys) {
            text += Bytes(key);
            text += '=';
            text += Bytes(value);
            text += '\n';
        }
    }
    return text;
}

namespace {

// The file's bytes, or none when there is no settings file to read: no
// file, or in its place something that is not one (a FIFO, a device, a link,
// a larger file), which is neither waited on nor read past the limit.
std::optional<QByteArray> readFile(const QString& path)
{
    CheckedFileContents contents = readCheckedFile(path, IniSettings::maxFileSize);
    if (!contents.read())
        return std::nullopt;
    return std::move(contents.data);
}

IniValues readValues(const QString& path, IniKeys* unreadable = nullptr, IniRepeats* repeats = nullptr)
{
    const std::optional<QByteArray> data = readFile(path);
    return data ? parseIniText(*data, unreadable, repeats) : IniValues();
}

bool writeValues(const QString& path, const IniValues& values)
{
    // The whole file is written anew: the entries it holds readably and the
    // new values, without whatever damage it had. Only a regular file is
    // replaced, never a FIFO, a device or a link; the new file takes the old
    // one's place only once it is completely written.
    return writeCheckedFile(path, iniText(values)).isEmpty();
}

// The place of a list entry: 1, 2, 3... as the list is written, without
// sign or leading zero.
std::optional<int> listPlace(const std::string& key)
{
    if (key.empty() || key.front() == '0' || key.front() == '+')
        return std::nullopt;
    const std::optional<int> n = decimal(Bytes(key));
    if (!n || *n < 1)
        return std::nullopt;
    return n;
}

const std::map<std::string, std::string>* sectionOf(const IniValues& values, const QString& section)
{
    return iniSection(values, section.toStdString());
}

} // namespace

int IniSettings::readInt(const QString& section, const QString& key, int fallback) const
{
    const IniValues values = readValues(path_);
    const std::map<std::string, std::string>* keys = sectionOf(values, section);
    if (!keys)
        return fallback;
    const auto entry = keys->find(key.toStdString());
    const std::optional<int> value = entry != keys->end() ? decimal(Bytes(entry->second)) : std::nullopt;
    return value.value_or(fallback);
}

bool IniSettings::writeInt(const QString& section, const QString& key, int value) const
{
    IniValues values = readValues(path_);
    values[keptName(values, section.toStdString())][key.toStdString()] = std::to_string(value);
    return writeValues(path_, values);
}

std::vector<IniListEntry> IniSettings::readList(const QString& section) const
{
    IniKeys unreadable;
    IniRepeats repeats;
    const IniValues values = readValues(path_, &unreadable, &repeats);
    const std::map<std::string, std::string>* readable = sectionOf(values, section);

    // Every key of the section, readable or not; a key with a readable
    // value anywhere in the section reads as that value.
    std::set<std::string> keys;
    if (readable)
        for (const auto& entry : *readable)
            keys.insert(entry.first);
    if (const auto damaged = unreadable.find(keptName(unreadable, section.toStdString())); damaged != unreadable.end())
        keys.insert(damaged->second.begin(), damaged->second.end());

    std::map<int, IniListEntry> places;
    std::vector<IniListEntry> others;
    for (const std::string& key : keys) {
        const std::optional<int> place = listPlace(key);
        IniListEntry entry{QString::fromStdString(key), {}, {}};
        // What was read is a number or a quoted text.
        const std::string* value = nullptr;
        if (readable)
            if (const auto found = readable->find(key); found != readable->end() && found->second.front() == '"')
                value = &found->second;
        if (!place)
            entry.problem = QStringLiteral("nemá pořadové číslo");
        else if (!value)
            entry.problem = QStringLiteral("je nečitelná");
        else
            entry.text = QString::fromUtf8(value->data() + 1, static_cast<qsizetype>(value->size()) - 2);
        if (place)
            places.emplace(*place, entry);
        else
            others.push_back(entry);
    }
    std::vector<IniListEntry> list;
    for (auto& [place, entry] : places)
        list.push_back(std::move(entry));
    list.insert(list.end(), others.begin(), others.end());
    // A key given again: the first entry counts, the later ones are named.
    if (const auto again = repeats.find(keptName(repeats, section.toStdString())); again != repeats.end())
        for (const auto& [key, written] : again->second) {
            // A text as it reads, without its quotes.
            const bool quoted = written.size() >= 2 && written.front() == '"';
            const QString text = quoted ? QString::fromUtf8(written.data() + 1, qsizetype(written.size()) - 2)
                                        : QString::fromStdString(written);
            list.push_back({QString::fromStdString(key),
                            {},
                            text.isEmpty() ? QStringLiteral("je v oddílu znovu")
                                           : QStringLiteral("je v oddílu znovu (%1)").arg(text)});
        }
    return list;
}

bool IniSettings::writeList(const QString& section, const QStringList& items) const
{
    IniValues values = readValues(path_);
    const std::string name = section.toStdString();
    values.erase(keptName(values, name));
    for (int n = 0; n < items.size(); ++n) {
        const QString quoted = QLatin1Char('"') + items[n] + QLatin1Char('"');
        if (!isQuotedText(quoted))
            return false;
        values[name][std::to_string(n + 1)] = quoted.toStdString();
    }
    return writeValues(path_, values);
}
