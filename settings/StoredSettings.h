#pragma once

#include "settings/IniSettings.h"

#include <QString>

#include <cstdint>
#include <vector>

// The network converters as the settings file lists them, and the entries
// of the list that were left out, each with why. One entry left out costs
// only that entry; the others keep their order.
struct NetworkConverterList {
    struct Skipped {
        QString key;    // "2"
        QString reason; // "je nečitelná", "opakuje položku 1"
        bool operator==(const Skipped& o) const { return key == o.key && reason == o.reason; }
    };
    QStringList names;
    std::vector<Skipped> skipped;

    // One sentence for each entry left out, as the window shows them:
    // "položka 2 v [SitovePrevodniky] je nečitelná, vynechána".
    QStringList notes() const;
};

// The settings the window keeps between runs and kavor-cli reads: the
// highest address of a scan, the line speed and the network converters, in Files/_config.ini under
// the working directory. Every key, its place in the file and its default
// are here, with the rules that bring a stored value into range.
class StoredSettings {
public:
    static constexpr int lowestAddress = 1;
    static constexpr int highestAddress = 249;
    static constexpr int32_t slowBaudRate = 2400;
    static constexpr int32_t fastBaudRate = 19200;

    // The file's place, relative to the working directory.
    static QString defaultPath();

    explicit StoredSettings(QString path = defaultPath()) : file_(std::move(path)) {}
    const QString& path() const { return file_.path(); }

    // The stored highest address, brought to the nearer end of 1 to 249;
    // 1 when none is stored.
    int highest() const;
    bool storeHighest(int address) const;

    // The stored speed: 2400 when stored so (or nothing is stored), 19200
    // for any other value.
    int32_t baudRate() const;
    // Whether the file holds a speed that reads as 19200 but is not 19200;
    // the window then stores 19200.
    bool baudRateNeedsRewrite() const;
    bool storeBaudRate(int32_t baudRate) const;

    // The network converters the user listed ("rfc2217://HOST:PORT"), in
    // the order detection probes them after the local ports; entries that
    // cannot be read, that are no network port name or that repeat an
    // earlier one are left out (see NetworkConverterList).
    QStringList networkConverters() const;
    NetworkConverterList networkConverterList() const;
    bool storeNetworkConverters(const QStringList& names) const;

private:
    int storedBaud() const;

    IniSettings file_;
};
