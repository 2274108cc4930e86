/*
 * Looks for a converter on the port given by --port or, without one, on the ports of
 * detectionRows, and prints its name and port as text or JSON. The exit code gives the answer too,
 * so a script can tell a converter from none without reading the output.
 */
#include "cli/BusCommand.h"
#include "cli/CliSession.h"

// detect: the converter found and its port.

namespace {

class DetectCommand : public BusCommand {
public:
    const char* name() const override { return "detect"; }
    QString summary() const override { return QStringLiteral("nalezený převodník (RS232 nebo USB) a jeho port"); }

protected:
    // Detection opens each port it probes itself: the one of --port alone,
    // or every one offered.
    bool opensPort() const override { return false; }

    int runOnBus(CliSession& s) override
    {
        const CommonOptions& o = s.options;
        std::vector<PortRow> rows;
        if (o.port)
            rows.push_back(portRowFor(o.port->toStdString()));
        else
            rows = s.detectionRows();
        // The speed goes into the link before detectOn, which is handed just the rows; the name of
        // the port found is read back from the link afterwards.
        s.link.baudRate = s.baudRate();
        const ConverterKind kind = s.detectOn(rows);
        const QString port = QString::fromStdString(s.link.portName());
        const QString name = QString::fromStdString(converterName(kind));
        if (o.json)
            s.out.printJson({{QStringLiteral("converter"), kind == ConverterKind::None ? QStringLiteral("none") : name},
                             {QStringLiteral("port"), kind == ConverterKind::None ? QJsonValue() : QJsonValue(port)}});
        else if (kind != ConverterKind::None)
            s.out.say(QStringLiteral("převodník %1 na portu %2").arg(name, port));
        return kind == ConverterKind::None ? exitNoPort : exitOk;
    }
};

} // namespace

std::unique_ptr<CliCommand> makeDetectCommand()
{
    return std::make_unique<DetectCommand>();
}
