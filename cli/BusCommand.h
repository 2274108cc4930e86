#pragma once

#include "cli/Command.h"

#include <optional>

class BusOperation;

// A command that works on the bus. Its work runs as one bus operation:
// what can be done without the bus first (files read, whatever can be
// refused without the unit refused), then the port of --port, or the one
// on which detection finds the converter, is opened at --baud or the
// window's stored speed, then the command's work on the bus. A failure of
// the line anywhere in it ends the command with one line naming the cause
// and exit status 3, Ctrl+C with status 130; the port is released at the
// end in every case.
class BusCommand : public CliCommand {
public:
    int run(CliSession& session) final;

protected:
    // Before the port is opened. A status ends the command with it; none
    // goes on to the bus.
    virtual std::optional<int> beforeOpening(CliSession&) { return std::nullopt; }
    // The command's work on the open port.
    virtual int runOnBus(CliSession& session) = 0;
    // False for a command that probes ports itself and opens none.
    virtual bool opensPort() const { return true; }

private:
    static int openPort(CliSession& session, BusOperation& operation);
};
