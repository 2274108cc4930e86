/*
 * Runs the steps of a bus command inside one BusOperation: the early check, the opening of the
 * port, then the derived class's own work, each of which can end the command with its status.
 */
#include "cli/BusCommand.h"

#include "bus/BusOperation.h"
#include "cli/CliSession.h"

int BusCommand::run(CliSession& s)
{
    int status = exitOk;
    BusOperation operation(s.link);
    const bool finished = operation.run([&] {
        try {
            if (const std::optional<int> early = beforeOpening(s)) {
                status = *early;
                return;
            }
            // The assignment inside the condition keeps the status of a failed opening for the
            // return; a command that opens no port goes straight to its work.
            if (opensPort() && (status = openPort(s, operation)) != exitOk)
                return;
            status = runOnBus(s);
        } catch (const ESynaSerError& e) {
            s.out.complain(QString::fromStdString(e.what()));
            status = exitNoPort;
        }
    });
    if (!finished)
        status = s.out.interrupted(QStringLiteral("přerušeno klávesami Ctrl+C"));
    return status;
}

int BusCommand::openPort(CliSession& s, BusOperation& operation)
{
    // Only detection sets the session's converter; a port given by --port is taken without asking
    // what is on it.
    if (s.options.port)
        s.link.setPortName(s.options.port->toStdString());
    else if ((s.converter = s.detectOn(s.detectionRows())) == ConverterKind::None)
        return exitNoPort;
    s.link.baudRate = s.baudRate();
    if (operation.open()) {
        // A port that no lock keeps for this run: said, never an error.
        if (!s.link.lockWarning().empty())
            s.out.note(QStringLiteral("pozor: %1").arg(QString::fromStdString(s.link.lockWarning())));
        return exitOk;
    }
    s.out.complain(
        QStringLiteral("chyba otevření sériového portu: %1").arg(QString::fromStdString(operation.openFailure())));
    return exitNoPort;
}
