/*
 * Prints the session's port rows with the device path and adapter that the port system describes
 * for each. In text mode a line goes out as soon as its port is described, while JSON is collected
 * and printed whole after the loop. An empty port list is no failure: the command still ends with
 * exitOk.
 */
#include "cli/CliSession.h"
#include "cli/Command.h"

// ports: the COM names offered and the device behind each.

namespace {

class PortsCommand : public CliCommand {
public:
    const char* name() const override { return "ports"; }
    QString summary() const override { return QStringLiteral("nabízené porty COM a zařízení za nimi"); }

    int run(CliSession& s) override
    {
        QJsonArray list;
        for (const PortRow& row : s.portRows()) {
            const std::string& name = row.name;
            const PortSystem::Device device = s.ports.describe(name);
            QStringList where;
            for (const std::string& part : {device.path, device.adapter})
                if (!part.empty())
                    where << QString::fromStdString(part);
            if (!s.options.json)
                s.out.say(QStringLiteral("%1  %2")
                              .arg(QString::fromStdString(name), -5)
                              .arg(where.join(QStringLiteral("  "))));
            // The JSON entry keeps an empty path or adapter as an empty string, where the text
            // line drops it, so each entry has the same three keys.
            list.append(QJsonObject{{QStringLiteral("port"), QString::fromStdString(name)},
                                    {QStringLiteral("device"), QString::fromStdString(device.path)},
                                    {QStringLiteral("adapter"), QString::fromStdString(device.adapter)}});
        }
        if (s.options.json)
            s.out.printJson({{QStringLiteral("ports"), list}});
        return exitOk;
    }
};

} // namespace

std::unique_ptr<CliCommand> makePortsCommand()
{
    return std::make_unique<PortsCommand>();
}
