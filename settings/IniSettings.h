#pragma once

#include <QString>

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
