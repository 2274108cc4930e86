#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class CliSession;

// The options every command takes, as the command line gave them.
struct CommonOptions {
    std::optional<QString> port;     // --port: "COM3" or "rfc2217://HOST:PORT"; none: converter detection
    std::optional<int32_t> baudRate; // --baud; none: the window's stored speed
    bool json = false;
    bool sim = false;
    bool trace = false; // --trace: the traffic log's lines on standard error
};

// One command of kavor-cli: its name, its arguments and options, how it
// reads them and what it does. A command is made fresh for every run:
// parse() reads the command line into it, then run() does the work.
class CliCommand {
public:
    virtual ~CliCommand() = default;
    virtual const char* name() const = 0;
    // Its arguments as the help text names them ("ADRESA"); empty for none.
    virtual QString arguments() const { return {}; }
    // What it does, for the help text: lines joined by "\n".
    virtual QString summary() const = 0;
    // A command for other programs rather than people: the help text leaves
    // it out.
    virtual bool hidden() const { return false; }
    // The options it takes besides those of every command, in the help
    // text's order; its summary says what they do.
    virtual QList<QCommandLineOption> ownOptions() const { return {}; }

    // Every option it takes: those of every command, its own, --help and
    // --version.
    QList<QCommandLineOption> options() const;
    bool takes(const QString& optionName) const;
    // Its lines in the help text: name, arguments and own options, then
    // the summary.
    QString usage() const;

    // Reads the options and the arguments that follow the command's name;
    // a usage error, one line, or empty when they are good. By default the
    // options of every command and no arguments.
    virtual QString parse(const QCommandLineParser& line, const QStringList& arguments);
    virtual int run(CliSession& session) = 0;

    const CommonOptions& common() const { return common_; }

protected:
    // Reads the options of every command.
    QString parseCommon(const QCommandLineParser& line);
    // The usage error of arguments given to a command that takes none.
    QString noArguments(const QStringList& arguments) const;

private:
    CommonOptions common_;
};

// The options every command takes, in the help text's order.
QList<QCommandLineOption> commonOptions();
// --help and --version, which end every command line they stand in.
QList<QCommandLineOption> programOptions();
// The name an option is typed with after "--" ("from-list").
QString optionName(const QCommandLineOption& option);
// The lines of an option in the help text, with its description.
QString optionUsage(const QCommandLineOption& option);

// --port: a COM name ("COM3") or a network port's name into port;
// otherwise the usage error.
QString readPortOption(const QString& text, std::optional<QString>& port);

// A unit's address as an argument, 0 to 255; otherwise the usage error.
QString readUnitAddress(const QString& text, uint8_t& address);

// --to N, which the commands that scan take: the highest address polled.
class HighestAddressOption {
public:
    static QCommandLineOption declaration();
    QString parse(const QCommandLineParser& line);
    bool given() const { return to_.has_value(); }
    // --to, or the window's stored highest address.
    int highest(CliSession& session) const;
    // What a scan without --to says of its range, which came from the
    // window's settings: "prohledány adresy 0 až 1 a 255 (…); jiný rozsah:
    // --to N".
    QString storedRangeNote(CliSession& session) const;

private:
    std::optional<int> to_;
};
