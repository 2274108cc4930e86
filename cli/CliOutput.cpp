/*
 * Prints what a run has to say: results to standard output, messages to standard error, and
 * progress through a callback of the environment. Lines of text go through printLine(), which
 * escapes and flushes them. With --json the result and the errors are also collected while the
 * command works, and finish() turns them into one object, so it has to be the last call of a run.
 */
#include "cli/CliOutput.h"

#include "config/UnitSelection.h"
#include "units/UnitTexts.h"

#include <QJsonDocument>
#include <QStringList>

void printLine(std::ostream& os, const QString& text)
{
    // Texts from outside (a unit's reply, a file, the command line) are
    // escaped where they are put into a line; what would still reach the
    // terminal raw is escaped here, all but the line breaks of the program's
    // own texts of several lines.
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList printable;
    for (const QString& line : lines)
        printable << printableText(line);
    os << printable.join(QLatin1Char('\n')).toUtf8().constData() << '\n';
    os.flush();
}

QJsonArray bytesJson(const std::vector<uint8_t>& bytes)
{
    // Each byte becomes a JSON number: the bytes 0x01 and 0xFF give [1, 255].
    QJsonArray array;
    for (uint8_t b : bytes)
        array.append(int(b));
    return array;
}

// The widths 6, 4, 8 and 13 have room for the titles of tableHeading(), "sériové číslo" filling
// all 13. A longer text is not cut but pushes the later columns right. Trimming removes the
// padding that an empty state would leave at the end.
QString tableRow(const QString& addr, const QString& type, const QString& firmware, const QString& serial,
                 const QString& state)
{
    // A unit's texts as it said them, escaped.
    return QStringLiteral("%1  %2  %3  %4  %5")
        .arg(printableText(addr), -6)
        .arg(printableText(type), -4)
        .arg(printableText(firmware), -8)
        .arg(printableText(serial), -13)
        .arg(state)
        .trimmed();
}

QString tableRow(const UnitRow& row, const QString& state)
{
    return tableRow(row.addr, row.type, row.firmware, row.serial, state);
}

QString tableHeading(const QString& state)
{
    return tableRow(QStringLiteral("adresa"), QStringLiteral("typ"), QStringLiteral("firmware"),
                    QStringLiteral("sériové číslo"), state);
}

void CliOutput::say(const QString& text)
{
    progress({});
    printLine(env_.out, text);
}

void CliOutput::complain(const QString& text)
{
    progress({});
    printLine(env_.err, QStringLiteral("kavor-cli: ") + text);
    // Kept without the program's name, which only the line on standard error carries.
    errors_ << text;
}

void CliOutput::detail(const QString& text)
{
    progress({});
    printLine(env_.err, text);
    errors_ << text;
}

void CliOutput::note(const QString& text)
{
    progress({});
    printLine(env_.err, QStringLiteral("kavor-cli: ") + text);
}

void CliOutput::trace(const QString& text)
{
    progress({});
    printLine(env_.err, text);
}

void CliOutput::progress(const QString& text)
{
    // With no progress on show, wiping does nothing, so the other methods can call progress({})
    // before every line.
    if (!env_.progress || (text.isEmpty() && !progressShown_))
        return;
    env_.progress(text);
    progressShown_ = !text.isEmpty();
}

void CliOutput::printJson(const QJsonObject& object)
{
    result_ = object;
}

int CliOutput::interrupted(const QString& what)
{
    complain(what);
    return exitInterrupted;
}

int CliOutput::finish(int status)
{
    progress({});
    if (!json_)
        return status;
    // A failed run prints an object even when the command left no result; a successful one without
    // a result prints nothing.
    if (status != exitOk)
        printJsonObject(env_.out, jsonError(result_.value_or(QJsonObject()), errors_.join(QLatin1Char('\n')), status));
    else if (result_)
        printJsonObject(env_.out, *result_);
    return status;
}

QJsonObject jsonError(QJsonObject object, const QString& error, int status)
{
    object.insert(QStringLiteral("error"), error);
    object.insert(QStringLiteral("status"), status);
    return object;
}

void printJsonObject(std::ostream& os, const QJsonObject& object)
{
    os << QJsonDocument(object).toJson(QJsonDocument::Indented).constData();
    os.flush();
}
