#pragma once

#include "cli/CliOptions.h"

#include <QString>

#include <vector>

class CliSession;

// One command of kavor-cli: its name on the command line, its lines in the
// help text, and what it does. run() gives the exit status.
class CliCommand {
public:
    virtual ~CliCommand() = default;
    virtual CliOptions::Command id() const = 0;
    virtual const char* name() const = 0;
    virtual QString usage() const = 0;
    // A command for other programs rather than people: the help text leaves
    // it out.
    virtual bool hidden() const { return false; }
    virtual int run(CliSession& session) const = 0;
};

// The commands, in the order the help text lists them.
const std::vector<const CliCommand*>& cliCommands();
const CliCommand* findCliCommand(const QString& name);

// Each command file makes its commands.
const CliCommand& portsCommand();
const CliCommand& detectCommand();
const CliCommand& scanCommand();
const CliCommand& readCommand();
const CliCommand& writeCommand();
const CliCommand& backupCommand();
const CliCommand& restoreCommand();
const CliCommand& completeCommand();
