#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <set>
#include <string>
#include <vector>

// section -> key -> value as the file writes it, in UTF-8: every entry of
// the file that reads as a decimal number or as a quoted text ("…", no
// quote or control character inside). Names are plain ASCII and values
// mostly short, so std::string holds most of them without an allocation of
// their own.
using IniValues = std::map<std::string, std::map<std::string, std::string>>;
// section -> the keys of the entries whose values read as neither.
using IniKeys = std::map<std::string, std::set<std::string>>;
// section -> the entries whose key the section had already, as (key, value
// as written), in the order of the file.
using IniRepeats = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

// Reads "[Section]" lines and "Key=Value" lines under them, with blanks
// (spaces, tabs, carriage returns) around names and values ignored, and a
// byte order mark before the first line. Anything else is damage and is
// skipped, as are entries outside a section and values that are neither
// decimal numbers nor quoted texts; they read as missing, so their defaults
// apply. With unreadable, the keys of those values are added there.
//
// As Windows reads an INI file, section names are told apart without regard
// to the case of their letters ([sitoveprevodniky] is [SitovePrevodniky];
// the first spelling is kept), and of a key given twice in a section the
// first entry counts; with repeats, the later ones are added there.
IniValues parseIniText(const QByteArray& data, IniKeys* unreadable = nullptr, IniRepeats* repeats = nullptr);
// The section of values with this name, its letters' case aside; none when
// there is none.
const std::map<std::string, std::string>* iniSection(const IniValues& values, const std::string& name);
// The file's text for the values: what parseIniText reads back as them.
QByteArray iniText(const IniValues& values);

// An entry of a list section: its key and its text, or why it is no entry
// of the list, in words that follow "položka 2 v [Section] ".
struct IniListEntry {
    QString key;
    QString text;
    QString problem; // empty for a text
    bool operator==(const IniListEntry& o) const { return key == o.key && text == o.text && problem == o.problem; }
};

// The settings file: an INI file of decimal integers and of lists of texts
// (each in double quotes, under the keys 1, 2, 3...). Each read and each
// write opens the file and lets it go again, so that nothing is written but
// the value that changed.
//
// Only a regular file of at most maxFileSize bytes is read (readCheckedFile);
// anything else in its place (a link, a FIFO, a device, a larger file) reads
// as damaged whole, so every default applies, and nothing blocks. Only a
// regular file is replaced (writeCheckedFile): a link, a FIFO or a device
// there is never written to, through nor replaced; writes then fail.
class IniSettings {
public:
    // Far more than the program ever writes (a few hundred bytes, a few
    // kilobytes with a long list of network converters).
    static constexpr qint64 maxFileSize = 64 * 1024;

    explicit IniSettings(QString path) : path_(std::move(path)) {}
    // The stored value, or fallback when the file or key is missing or the
    // value is not a number. Damaged parts of the file read as missing.
    int readInt(const QString& section, const QString& key, int fallback) const;
    // Stores the value at once, together with every other value the file
    // holds readably; damage in the file is dropped, so the file is clean
    // afterwards. The file is replaced whole or not at all. False only when
    // the new file could not be written; the old one then stays.
    bool writeInt(const QString& section, const QString& key, int value) const;
    // The entries of a list section: those under the keys 1, 2, 3... in that
    // order (gaps in the numbers are passed over), then those under other
    // keys ("nemá pořadové číslo"). An entry whose value is no text has the
    // problem "je nečitelná". One such entry costs only itself.
    std::vector<IniListEntry> readList(const QString& section) const;
    // Replaces the whole section with the list, as writeInt stores a value.
    // False also for a text with a double quote or a control character.
    bool writeList(const QString& section, const QStringList& items) const;
    const QString& path() const { return path_; }

private:
    QString path_;
};
