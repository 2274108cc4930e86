#pragma once

#include "cli/CliDispatcher.h"
#include "units/UnitTexts.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <ostream>
#include <vector>

// How kavor-cli words and lays out what it prints.

void printLine(std::ostream& os, const QString& text);
QJsonArray bytesJson(const std::vector<uint8_t>& bytes);
// "jednotka 004 (VOQA 4.1.0)": how every message names a unit.
QString unitLabel(const UnitRow& row);
// The unit table of scan, backup and restore: the four columns of the
// window's list, and what happened to the unit.
QString tableRow(const QString& addr, const QString& type, const QString& firmware, const QString& serial,
                 const QString& state = {});
QString tableRow(const UnitRow& row, const QString& state = {});
// The heading of that table, with the last column's title.
QString tableHeading(const QString& state = {});
QJsonObject rowJson(const UnitRow& row);

// Standard output and standard error of one run, with the progress line.
class CliOutput {
public:
    explicit CliOutput(CliEnvironment& env) : env_(env) {}

    // Both wipe the progress first: on a terminal it stands on the line
    // that the text would go on.
    void say(const QString& text);
    void complain(const QString& text);
    // A line under a complaint, as it stands, on standard error.
    void detail(const QString& text);
    void progress(const QString& text);
    void printJson(const QJsonObject& object);
    // Says why the command was cut short and gives its exit status.
    int interrupted(const QString& what);

private:
    CliEnvironment& env_;
    bool progressShown_ = false;
};
