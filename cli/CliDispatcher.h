#pragma once

#include "bus/SerialBackend.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

class CliCommand;

// What kavor-cli runs on: main gives it the system's ports, the terminal and
// the Ctrl+C flag; tests give it a simulated bus and string streams.
struct CliEnvironment {
    // The ports to work on; sim is true for --sim (the demo's simulated
    // installation). Called at most once, after the command line was read.
    std::function<PortSystem&(bool sim)> ports;
    std::ostream& out;
    std::ostream& err;
    // Shows how far a long command is ("adresa 17/249"); an empty text
    // clears it. Empty when progress is not shown.
    std::function<void(const QString&)> progress;
    // True once the user pressed Ctrl+C. The bus operation in progress then
    // ends at its next wait and the port is released.
    std::function<bool()> interrupted;
};

enum CliExit {
    exitOk = 0,
    exitUnitFailed = 1,    // a unit failed or a change was refused
    exitUsage = 2,         // the command line is wrong
    exitNoPort = 3,        // the port could not be opened, the line failed, or no converter answers
    exitInterrupted = 130, // Ctrl+C, as a shell reports a program ended by it
};

// Reads the command line, makes its command, runs it and returns the exit
// status. The arguments are those after the program's name.
int runCli(const QStringList& arguments, CliEnvironment& env);

// The commands, each made fresh, in the order the help text lists them.
std::vector<std::unique_ptr<CliCommand>> cliCommands();
std::unique_ptr<CliCommand> findCliCommand(const QString& name);

// The help text, in Czech like the rest of the program.
QString usageText();

// The options a command takes, as typed ("--port"), in the help text's
// order; those that take a value end in "=" ("--port="). Without a
// command: every option of every command.
QStringList cliOptionWords(const CliCommand* command = nullptr);
