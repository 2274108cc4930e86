#pragma once

#include "units/Unit.h"
#include "units/UnitTexts.h"

#include <QByteArray>
#include <QString>

#include <vector>

// The unit list file: one record of 20 little-endian signed 32-bit integers
// for each row, in the order of the rows, with no header or trailer. A record
// holds the characters of the address (3), type (4), firmware (5) and serial
// (8) texts; each integer is the character's UTF-16 code plus an addend that
// depends only on the character's position 1 to 20 in the record:
//
//     addend(position) = 31 * position + 7      (38 for the first, 627 for the last)
//
// Reading takes the integer's low 16 bits minus the addend, modulo 65536.
//
// A text shorter than its field (a three-character unknown type, a serial of
// five digits without prefix) is padded at its end with U+FFFF, which no
// reply byte can produce (those give only U+0000 to U+00FF) and which is not
// a character of any real text; loading strips it from the end of each field,
// so each text comes back exactly as saved. A text longer than its field is
// cut to the field.

constexpr int unitRecordChars = 20;
constexpr int unitRecordBytes = unitRecordChars * 4;

// Where the list is kept, relative to the working directory.
QString unitsFilePath();

QByteArray encodeUnitList(const std::vector<UnitRow>& rows);

struct DecodedUnitList {
    std::vector<UnitRow> rows; // the rows read before any failure
    bool failed = false;
};

// Decodes whole records in order. A record whose address text is not a
// decimal number ends decoding with failure. Bytes that do not make up a
// whole integer at the end are not counted; whole integers that do not fill
// a last record give the whole records and failure for the tail.
DecodedUnitList decodeUnitList(const QByteArray& data);

// Unreadable: the file could not be opened or read, or is no regular file
// of a list's size, and no row was decoded.
// Failed: decoding stopped at a damaged record or an incomplete last one.
enum class LoadStatus { NoFile, Loaded, Unreadable, Failed };

struct LoadedUnitList {
    LoadStatus status = LoadStatus::NoFile;
    std::vector<UnitRow> rows; // on failure, the rows read before it
    // Unreadable: the path and what is wrong, in one line
    // ("Files/Jednotky.dat: není obyčejný soubor, ale roura (FIFO)").
    QString problem;
};

// A list of all 255 bus addresses is 20,400 bytes; a larger file is no list
// this program wrote.
constexpr qint64 maxUnitListFileSize = 256 * 1024;

// The rows in the order of the file; no file gives NoFile and no rows. Only
// a regular file of at most maxUnitListFileSize bytes is read, without
// following a link or waiting (readCheckedFile): a link, a FIFO, a device or
// a larger file is Unreadable, with its path. Leftovers of earlier saves are
// removed first.
LoadedUnitList loadUnitList(const QString& path);

// Replaces the file by the rows, through a temporary file that takes the
// file's place only once it is completely written, and only in the place of
// a regular file or of nothing (writeCheckedFile). Returns false on any
// failure, with problem saying why; the old file then stays as it was.
// Leftovers of earlier saves are removed first.
bool saveUnitList(const QString& path, const std::vector<UnitRow>& rows, QString* problem = nullptr);

// Removes the temporary files that saves killed before their rename left
// next to the list. A save names its temporary after the file, ".kavor-" and
// six random characters ("Jednotky.dat.kavor-aBcDeF"), a name of our own, so
// that no file of the user's ("Jednotky.dat.zaloha") can be taken for one.
// Only files named exactly so are removed; failures are ignored.
void removeLeftoverSaveFiles(const QString& path);

// The rows of units, in their order.
std::vector<UnitRow> rowsOf(const std::vector<Unit>& units);

// What the saved list says of a bus address.
struct ListedAt {
    enum class State {
        NoList,    // there is no list file
        Unusable,  // the file could not be read, or a record of it is damaged
        NotListed, // the list has no row at the address
        Damaged,   // the row at the address is damaged: its firmware is no version number
        Listed,    // unit is the list's unit there
    };
    State state = State::NoList;
    std::optional<Unit> unit;
};
ListedAt unitListedAt(const LoadedUnitList& list, uint8_t address);

// The Czech sentence that counts the rows of the list.
QString unitSummary(int n);
