#pragma once

#include <QByteArray>
#include <QString>

#include <map>

// section -> key -> value: every entry of the file that reads as a number.
using IniValues = std::map<QString, std::map<QString, int>>;

// Reads "[Section]" lines and "Key=Value" lines under them, with blanks
// around names and values ignored. Anything else is damage and is skipped,
// as are entries outside a section and values that are not decimal numbers;
// they read as missing, so their defaults apply.
IniValues parseIniText(const QByteArray& data);
// The file's text for the values: what parseIniText reads back as them.
QByteArray iniText(const IniValues& values);

// The settings file: an INI file of decimal integers. Each read and each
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
    const QString& path() const { return path_; }

private:
    QString path_;
};
