#pragma once

#include <QString>

// The settings file: an INI file of decimal integers. Each read and each
// write opens the file and lets it go again, so that nothing is written but
// the value that changed.
class IniSettings {
public:
    explicit IniSettings(QString path) : path_(std::move(path)) {}
    // The stored value, or fallback when the file or key is missing or the
    // value is not a number.
    int readInt(const QString& section, const QString& key, int fallback) const;
    // Stores the value at once; false when the file cannot be written.
    bool writeInt(const QString& section, const QString& key, int value) const;
    const QString& path() const { return path_; }

private:
    QString path_;
};
