#pragma once

#include "cli/CliDispatcher.h"
#include "units/UnitTexts.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

// How kavor-cli words and lays out what it prints.

void printLine(std::ostream& os, const QString& text);
QJsonArray bytesJson(const std::vector<uint8_t>& bytes);
// The unit table of scan, backup and restore: the four columns of the
// window's list, and what happened to the unit.
QString tableRow(const QString& addr, const QString& type, const QString& firmware, const QString& serial,
                 const QString& state = {});
QString tableRow(const UnitRow& row, const QString& state = {});
// The heading of that table, with the last column's title.
QString tableHeading(const QString& state = {});

// Standard output and standard error of one run, with the progress line.
//
// With --json, standard output holds one JSON object: the command's result,
// printed at the end of the run. When the run fails, the object (the
// result, or an empty one) also holds "error", the run's complaints with
// their details, one a line, and "status", the exit status; standard error
// still says the same in words.
class CliOutput {
public:
    CliOutput(CliEnvironment& env, bool json) : env_(env), json_(json) {}

    // All of these wipe the progress first: on a terminal it stands on the
    // line that the text would go on.
    void say(const QString& text);
    // What went wrong, on standard error; with --json part of the error.
    void complain(const QString& text);
    // A line under a complaint, as it stands.
    void detail(const QString& text);
    // What the user may want to know, on standard error, never an error.
    void note(const QString& text);
    // A line of the bus's traffic (--trace), on standard error.
    void trace(const QString& text);
    void progress(const QString& text);
    // The command's result, kept for finish().
    void printJson(const QJsonObject& object);
    // Says why the command was cut short and gives its exit status.
    int interrupted(const QString& what);
    // Ends the run: with --json prints the result, and the error when the
    // status is not 0. Returns the status.
    int finish(int status);

private:
    CliEnvironment& env_;
    bool json_;
    bool progressShown_ = false;
    std::optional<QJsonObject> result_;
    QStringList errors_;
};

// With --json: the object that says why a run failed ("error", "status"),
// added to what the run printed.
QJsonObject jsonError(QJsonObject object, const QString& error, int status);
void printJsonObject(std::ostream& os, const QJsonObject& object);
