/*
 * Keeps the table of commands and runs a whole command line from it. The line is parsed first;
 * help, version and a usage error are answered without a session, and otherwise the command runs
 * inside a BusOperation that its session can reach.
 */
#include "cli/CliCommands.h"

#include "bus/BusOperation.h"
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "cli/Command.h"

#include "KavorVersion.h"

const std::vector<const CliCommand*>& cliCommands()
{
    static const std::vector<const CliCommand*> table = {
        &portsCommand(), &detectCommand(), &scanCommand(),   &readCommand(),
        &writeCommand(), &backupCommand(), &restoreCommand(), &completeCommand(),
    };
    return table;
}

const CliCommand* findCliCommand(const QString& name)
{
    // The match is exact, case included: "Backup" does not find "backup".
    for (const CliCommand* command : cliCommands())
        if (name == QLatin1String(command->name()))
            return command;
    return nullptr;
}

int runCli(const QStringList& arguments, CliEnvironment& env)
{
    const CommandLine commandLine = parseCommandLine(arguments);
    if (commandLine.help) {
        printLine(env.out, usageText().trimmed());
        return exitOk;
    }
    if (commandLine.version) {
        printLine(env.out, QStringLiteral("kavor-cli " KAVOR_VERSION));
        return exitOk;
    }
    if (!commandLine.error.isEmpty()) {
        printLine(env.err, QStringLiteral("kavor-cli: ") + commandLine.error);
        printLine(env.err, QStringLiteral("kavor-cli --help vypíše nápovědu"));
        return exitUsage;
    }

    // Parsing took the id from an entry of this same table, so on a line without an error the loop
    // finds a command and the pointer is not null below.
    const CliCommand* command = nullptr;
    for (const CliCommand* c : cliCommands())
        if (c->id() == commandLine.options.command)
            command = c;
    CliSession session(commandLine.options, env);
    int status = exitOk;
    {
        BusOperation operation(session.link);
        // Points to a local of this block, so it is cleared below before the operation is
        // destroyed; the session outlives it.
        session.operation = &operation;
        // Every failure of the line ends the command as one line naming the
        // cause and exit status 3, wherever in the command it happened;
        // the port is released by the bracket.
        const bool finished = operation.run([&] {
            try {
                status = command->run(session);
            } catch (const ESynaSerError& e) {
                session.out.complain(QString::fromStdString(e.what()));
                status = exitNoPort;
            }
        });
        if (!finished)
            status = session.out.interrupted(QStringLiteral("přerušeno klávesami Ctrl+C"));
        session.operation = nullptr;
    }
    session.out.progress({});
    return status;
}
