#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// The command line of kavor-cli, read and checked before anything touches
// the bus or a file.
struct CliOptions {
    enum class Command { Ports, Detect, Scan, Read, Write, Backup, Restore, Complete };
    Command command = Command::Ports;

    std::optional<QString> portNumber; // --port: "COMn" or an rfc2217:// name, whole; none: converter detection
    std::optional<int32_t> baudRate;   // --baud; none: the window's stored speed
    std::optional<int> highest;        // --to N; none: the window's stored highest address
    bool json = false;
    bool sim = false;
    bool save = false;     // scan --save
    bool fromList = false; // backup --from-list
    bool dryRun = false;   // restore --dry-run

    uint8_t address = 0;                                  // read, write; complete settings and values
    std::vector<std::pair<QString, QString>> assignments; // write: name, value
    QString file;                                         // backup, restore
    QStringList subject; // complete: what to list, then its arguments
};

struct CommandLine {
    CliOptions options;
    bool help = false;
    bool version = false;
    QString error; // a usage error, one line; empty when the command line is good
};

// Reads the arguments that follow the program's name.
CommandLine parseCommandLine(const QStringList& arguments);

// The help text, in Czech like the rest of the program.
QString usageText();

// The options a command takes, as typed ("--port"), in the help text's
// order; those that take a value end in "=" ("--port="). Without a
// command: every option of every command.
QStringList cliOptionWords(std::optional<CliOptions::Command> command);
