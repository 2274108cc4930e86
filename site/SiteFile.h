#pragma once

#include "bus/ConverterDetection.h"
#include "config/ConfigPayload.h"
#include "config/UnitOnBus.h"
#include "units/Unit.h"
#include "units/UnitList.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <vector>

// The site file: what every configurable unit of an installation held, so
// that a unit can be configured again as it was, also after it was
// replaced. A JSON document:
//
//     {
//       "format": "kavor-config-site",
//       "version": 1,
//       "units": [
//         { "address": 1, "type": "VOQA", "firmware": "4.5.0", "serial": "20301234",
//           "config": [222],
//           "settings": { "door_contact": false, "alarm_sound": true, ... } },
//         ...
//       ]
//     }
//
// "type", "firmware" and "serial" are the unit list's texts ("OXF " keeps its
// blank). "config" holds the configuration bytes C1.. as the unit sent them;
// a restore writes exactly these. "settings" shows the same bytes by name
// (on/off as true/false, numbers as shown); it is checked against the bytes
// when the file is read, so that a file edited by hand in one place only is
// refused rather than half applied.
//
// Beside the units the file may say when it was made, which converter on
// which port reached the bus, and which units of the list cannot be
// configured (only their texts), for the installation report:
//
//       "made": "2026-12-17T09:05:00+01:00", "converter": "USB", "port": "COM3",
//       "other_units": [ { "address": 9, "type": "QIB", "firmware": "1.1.0", "serial": "22400009" } ]
//
// Each of them may be missing; a program that does not know them passes
// over them.

inline constexpr int siteFileVersion = 1;
inline const char* const siteFileFormat = "kavor-config-site";

// A unit of the file: the unit, how it is read and written, and the bytes
// it held, as a read brings them back.
using SiteUnit = UnitConfig;

struct SiteInstallation {
    QDateTime made;               // invalid when not known
    QString converter;            // "USB" or "RS232"; empty when not known
    QString port;                 // "COM3", "rfc2217://host:port"; empty when not known
    std::vector<Unit> otherUnits; // units of the list that cannot be configured
};

// What a backup of the listed units keeps of the installation: now, the
// converter's name ("USB", "RS232"; none when no converter was found) and
// its port's name (BusLink::portName: "COM3" or a network converter's
// "rfc2217://host:port"), and the listed units that cannot be configured.
SiteInstallation siteInstallation(const UnitList& listed, ConverterKind converter, const std::string& portName);

// What a backup writes, its own restore reads: the decoder's error for a
// file that holds only this unit (among the units, or among the units that
// cannot be configured); empty when it reads it back. A unit that answered
// with control characters in its identification, or with texts no unit's
// row can hold, is refused, and a backup leaves it out with a word.
// siteInstallation leaves out the units that cannot be configured and are
// refused.
QString siteFileRefuses(const SiteUnit& unit);
QString siteFileRefuses(const Unit& unit);

// A unit as the site file and the program's JSON output show it.
QJsonObject siteUnitObject(const SiteUnit& unit);

QByteArray encodeSiteFile(const std::vector<SiteUnit>& units, const SiteInstallation& installation = {});

struct SiteFileContents {
    std::vector<SiteUnit> units;
    SiteInstallation installation;
    // Empty when the file is good; otherwise the place and what is wrong
    // there, as one line: "units[2].config[0]: 300 není bajt (0 až 255)".
    QString error;
};

// Reads and checks the whole document: its format and version, and for
// every unit an address 0 to 255 not given twice, a type and firmware that
// can be configured, a serial number of the type's form, the right number
// of configuration bytes, and settings that the unit has, within range and
// matching the bytes. The units that cannot be configured must have the
// texts a unit's row can hold (isTypeText, isFirmwareText, isSerialText),
// so that no control character in them reaches a terminal.
SiteFileContents decodeSiteFile(const QByteArray& data);

// Far more than a site file of 255 units with every setting is (a few
// hundred kilobytes).
inline constexpr qint64 maxSiteFileSize = 8 * 1024 * 1024;

// The file read from disk and decoded; an error names the file first. Only
// a regular file of at most maxSiteFileSize bytes is read (readCheckedFile):
// a link, a FIFO, a device or a larger file is refused with its path.
SiteFileContents loadSiteFile(const QString& path);
// Writes the file whole or not at all, and only in the place of a regular
// file or of nothing (writeCheckedFile): a link, a FIFO or a device there is
// refused, never written through. problem says why it failed.
bool saveSiteFile(const QString& path, const std::vector<SiteUnit>& units, const SiteInstallation& installation = {},
                  QString* problem = nullptr);

// A free text of a site file (the converter, the port) as it is printed:
// every control character (C0, DEL, C1) as its JSON escape ("\u001b"), so
// that nothing the file holds reaches a terminal or a page raw and the text
// stays on one line. The errors of decodeSiteFile are printed so too.
QString siteFileText(const QString& text);
