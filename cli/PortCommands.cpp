/*
 * Two commands that tell what the computer offers before any unit is addressed: one lists the
 * ports with the device behind each, the other probes them for a converter. Each is handed out as
 * a reference to a single shared object, so run is const and takes the options from the session,
 * not from members. Output goes out either as text lines or as one JSON object at the end, as the
 * session's options ask.
 */
#include "cli/CliSession.h"
#include "cli/Command.h"

// ports: the COM names offered and the device behind each; detect: the
// converter found and its port.

namespace {

class PortsCommand : public CliCommand {
public:
    CliOptions::Command id() const override { return CliOptions::Command::Ports; }
    const char* name() const override { return "ports"; }
    QString usage() const override
    {
        return QStringLiteral("  ports                       nabízené porty COM a zařízení za nimi\n");
    }

    int run(CliSession& s) const override
    {
        QJsonArray list;
        for (const PortRow& row : s.portRows()) {
            const std::string& name = row.name;
            const PortSystem::Device device = s.ports.describe(name);
            QStringList where;
            // An empty path or adapter is left out, so the joined text gets no stray separator. A
            // port with neither still has its line, with the name alone.
            for (const std::string& part : {device.path, device.adapter})
                if (!part.empty())
                    where << QString::fromStdString(part);
            // Width -5 pads the name on the right to five characters: COM3 gets one space and
            // COM10 none, so the second column lines up. A longer name is not cut, it just pushes
            // its own line out.
            if (!s.options.json)
                s.out.say(QStringLiteral("%1  %2").arg(QString::fromStdString(name), -5).arg(where.join(QStringLiteral("  "))));
            list.append(QJsonObject{{QStringLiteral("port"), QString::fromStdString(name)},
                                    {QStringLiteral("device"), QString::fromStdString(device.path)},
                                    {QStringLiteral("adapter"), QString::fromStdString(device.adapter)}});
        }
        if (s.options.json)
            s.out.printJson({{QStringLiteral("ports"), list}});
        return exitOk;
    }
};

class DetectCommand : public CliCommand {
public:
    CliOptions::Command id() const override { return CliOptions::Command::Detect; }
    const char* name() const override { return "detect"; }
    QString usage() const override
    {
        return QStringLiteral("  detect                      nalezený převodník (RS232 nebo USB) a jeho port\n");
    }

    int run(CliSession& s) const override
    {
        const CliOptions& o = s.options;
        std::vector<PortRow> rows;
        if (o.portNumber)
            rows.push_back(portRowFor(o.portNumber->toStdString()));
        else
            rows = s.detectionRows();
        s.link.baudRate = s.baudRate();
        const ConverterKind kind = s.detectOn(rows);
        const QString port = QString::fromStdString(s.link.portName());
        const QString name = QString::fromLatin1(converterStatusText(kind)).trimmed();
        // Without a converter the JSON still comes, with "none" and a null port, while the text
        // form prints nothing and leaves it to exitNoPort.
        if (o.json)
            s.out.printJson({{QStringLiteral("converter"), kind == ConverterKind::None ? QStringLiteral("none") : name},
                             {QStringLiteral("port"), kind == ConverterKind::None ? QJsonValue() : QJsonValue(port)}});
        else if (kind != ConverterKind::None)
            s.out.say(QStringLiteral("převodník %1 na portu %2").arg(name, port));
        return kind == ConverterKind::None ? exitNoPort : exitOk;
    }
};

} // namespace

const CliCommand& portsCommand()
{
    // Built at the first call and kept until the program ends, so the reference stays valid for
    // the callers.
    static const PortsCommand command;
    return command;
}

const CliCommand& detectCommand()
{
    static const DetectCommand command;
    return command;
}
