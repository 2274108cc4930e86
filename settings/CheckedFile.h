#pragma once

#include "platform/FileReplace.h"

#include <QByteArray>
#include <QString>

// Every file the programs read that others can put in place, and every file
// they write, goes through these two: the unit list, the site files, the
// settings file, the saved traffic log and the report's PDF. They stand on
// readRegularFile and replaceRegularFile (platform/FileReplace.h): nothing
// but a regular file is read or replaced, no link is followed, nothing
// blocks, nothing is read past its limit.

struct CheckedFileContents {
    CheckedRead::Status status = CheckedRead::Status::Missing;
    QByteArray data;
    // Empty when read or missing; otherwise the path and what is wrong, in
    // one line: "Files/Jednotky.dat: není obyčejný soubor, ale odkaz".
    QString problem;
    bool read() const { return status == CheckedRead::Status::Read; }
    bool missing() const { return status == CheckedRead::Status::Missing; }
};
CheckedFileContents readCheckedFile(const QString& path, qint64 maxSize);

// Writes the file whole in the place of a regular file or of nothing.
// Empty when written; otherwise the path and why not, in one line:
// "site.json: není obyčejný soubor, ale odkaz" or "…: soubor nelze zapsat
// (podrobnosti: …)". On failure what was there stays as it was.
QString writeCheckedFile(const QString& path, const QByteArray& data);

// What stands in a file's place, in words that follow "není obyčejný
// soubor, ale ": "odkaz", "složka", "roura (FIFO)", "zařízení"...
QString pathKindWord(PathKind kind);

// The path as the platform's functions take it.
std::string platformPath(const QString& path);
