#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>

// section -> key -> value as the file writes it: every entry of the file
// that reads as a decimal number or as a quoted text ("…", no quote or
// control character inside).
using IniValues = std::map<QString, std::map<QString, QString>>;

// Reads "[Section]" lines and "Key=Value" lines under them, with blanks
// around names and values ignored. Anything else is damage and is skipped,
// as are entries outside a section and values that are neither decimal
// numbers nor quoted texts; they read as missing, so their defaults apply.
IniValues parseIniText(const QByteArray& data);
// The file's text for the values: what parseIniText reads back as them.
QByteArray iniText(const IniValues& values);

// The settings file: an INI file of decimal integers and of lists of texts
// (each in double quotes, under the keys 1, 2, 3...). Each read and each
// write opens the file and lets it go again, so that nothing is written but
// the value that changed.
class IniSettings {
public:
    explicit IniSettings(QString path) : path_(std::move(path)) {}
    // The stored value, or fallback when the file or key is missing or the
    // value is not a number. Damaged parts of the file read as missing.
    int readInt(const QString& section, const QString& key, int fallback) const;
    // Stores the value at once, together with every other value the file
    // holds readably; damage in the file is dropped, so the file is clean
    // afterwards. The file is replaced whole or not at all. False only when
    // the new file could not be written; the old one then stays.
    bool writeInt(const QString& section, const QString& key, int value) const;
    // The texts of a list section, in order: keys 1, 2, ... up to the first
    // one missing or not a text. Empty when there is none.
    QStringList readList(const QString& section) const;
    // Replaces the whole section with the list, as writeInt stores a value.
    // False also for a text with a double quote or a control character.
    bool writeList(const QString& section, const QStringList& items) const;
    const QString& path() const { return path_; }

private:
    QString path_;
};
