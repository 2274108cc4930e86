#include "cli/CliSession.h"

#include "config/ConfigExchange.h"
#include "config/NamedSettings.h"
#include "config/UnitSelection.h"
#include "settings/StoredSettings.h"
#include "units/UnitListFile.h"
#include "units/UnitScan.h"

#include <algorithm>

namespace {

// Whether a unit found on the bus can be read and written as the row says:
// both configurable, of the same kind and firmware band.
bool compatible(const UnitRow& expected, const UnitRow& found)
{
    const UnitSelection a = selectUnit(expected.addr, expected.type, expected.firmware);
    const UnitSelection b = selectUnit(found.addr, found.type, found.firmware);
    const std::optional<UnitKind> kind = unitKindOf(expected.type);
    return a.readWrite && b.readWrite && kind == unitKindOf(found.type) && sameBand(*kind, *a.fwNumber, *b.fwNumber);
}

} // namespace

CliSession::CliSession(const CliOptions& o, CliEnvironment& env)
    : options(o), out(env), ports(env.ports(o.sim)), link(ports)
{
    link.processMessages = [this, &env] {
        if (env.interrupted && env.interrupted())
            link.requestAbort();
    };
}

std::vector<PortRow> CliSession::portRows()
{
    // In ascending order of the port number, as the window's port table
    // sorts them.
    std::vector<PortRow> rows = parsePortList(ports.portList());
    std::stable_sort(rows.begin(), rows.end(),
                     [](const PortRow& a, const PortRow& b) { return a.caption < b.caption; });
    return rows;
}

ConverterKind CliSession::detectOn(const std::vector<PortRow>& rows)
{
    out.progress(QStringLiteral("hledání převodníku"));
    std::vector<PortProbe> probes;
    const ConverterKind kind = detectConverter(link, rows, &probes);
    out.progress({});
    if (kind == ConverterKind::None) {
        out.complain(QStringLiteral("převodník nenalezen"));
        for (const QString& line : QString::fromStdString(detectionHint(probes, ports)).split(QLatin1Char('\n')))
            out.detail(QStringLiteral("  ") + line);
    }
    return kind;
}

int32_t CliSession::baudRate() const
{
    return options.baudRate.value_or(StoredSettings().baudRate());
}

int CliSession::openPort()
{
    if (options.portNumber)
        link.portNumber = options.portNumber->toStdString();
    else if ((converter = detectOn(portRows())) == ConverterKind::None)
        return exitNoPort;
    link.baudRate = baudRate();
    link.OtevriPort();
    if (!link.portError)
        return exitOk;
    const std::string port = "COM" + link.portNumber;
    out.complain(QStringLiteral("chyba otevření sériového portu %1: %2")
                     .arg(QString::fromStdString(port),
                          QString::fromStdString(
                              openFailureReason(link.lastOpenError, link.lastOpenFailure, ports.describe(port)))));
    return exitNoPort;
}

std::optional<UnitRow> CliSession::confirmUnit(const UnitRow& expected, uint8_t address, const QString& consequence)
{
    std::copy(BusLink::identificationRequest.begin(), BusLink::identificationRequest.end(), link.txBuf.begin());
    const std::optional<UnitRow> found = scanAddress(link, address);
    QString problem;
    if (!found)
        problem = QStringLiteral("neodpovídá");
    else if (!compatible(expected, *found))
        problem = QStringLiteral("na adrese je teď %1 %2").arg(found->type.trimmed(), found->firmware);
    else
        return found;
    out.complain(QStringLiteral("%1: %2, %3").arg(unitLabel(expected), problem, consequence));
    return std::nullopt;
}

std::optional<ListedUnit> CliSession::listedUnit(uint8_t address)
{
    const QString path = unitsFilePath();
    const QString unit = QStringLiteral("jednotka %1").arg(addressText(address));
    const LoadedUnitList list = loadUnitList(path);
    if (list.status == LoadStatus::NoFile) {
        out.complain(QStringLiteral("%1: seznam jednotek %2 neexistuje; vytvoří ho příkaz scan --save").arg(unit, path));
        return std::nullopt;
    }
    if (list.status != LoadStatus::Loaded) {
        out.complain(QStringLiteral("chyba otevření seznamu jednotek %1").arg(path));
        return std::nullopt;
    }
    for (const UnitRow& row : list.rows) {
        const UnitSelection selection = selectUnit(row.addr, row.type, row.firmware);
        if (selection.busAddr != address)
            continue;
        if (!selection.valid) {
            out.complain(QStringLiteral("%1: poškozený záznam v seznamu jednotek").arg(unit));
            return std::nullopt;
        }
        if (!selection.readWrite) {
            out.complain(QStringLiteral("%1: tuto jednotku nelze konfigurovat").arg(unitLabel(row)));
            return std::nullopt;
        }
        return ListedUnit{row, address, *configLayout(row.type, *selection.fwNumber)};
    }
    out.complain(QStringLiteral("%1: není v seznamu jednotek %2; vyhledejte jednotky příkazem scan --save").arg(unit, path));
    return std::nullopt;
}

int CliSession::readUnit(const QString& label, const ConfigLayout& layout, uint8_t address,
                         std::vector<uint8_t>& config)
{
    try {
        const ConfigReadResult result = readConfiguration(link, address, layout);
        if (result.outcome == ConfigReadResult::Outcome::Valid) {
            config = result.config;
            return exitOk;
        }
        out.complain(label + QStringLiteral(": ") + outcomeMessage(result.outcome).text);
        return exitUnitFailed;
    } catch (const ESynaSerError& e) {
        out.complain(label + QStringLiteral(": ") + readLineFailureText(QString::fromStdString(e.what())));
        return exitNoPort;
    }
}

int CliSession::writeAndConfirm(const QString& label, const ConfigLayout& layout, uint8_t address,
                                const std::vector<uint8_t>& config)
{
    try {
        const ConfigWriteOutcome outcome = writeConfiguration(link, address, layout.writeRequest(config));
        if (outcome != ConfigWriteOutcome::Accepted) {
            out.complain(label + QStringLiteral(": ") + outcomeMessage(outcome).text);
            return exitUnitFailed;
        }
    } catch (const ESynaSerError& e) {
        out.complain(label + QStringLiteral(": ") + writeLineFailureText(QString::fromStdString(e.what())));
        return exitNoPort;
    }
    std::vector<uint8_t> readBack;
    const int status = readUnit(label, layout, address, readBack);
    if (status == exitOk && readBack != config) {
        out.complain(QStringLiteral("%1: zpětné čtení nesouhlasí: zapsáno %2, přečteno %3")
                         .arg(label, bytesText(config), bytesText(readBack)));
        return exitUnitFailed;
    }
    return status;
}

int CliSession::scanUnits(std::vector<UnitRow>& units, bool printRows)
{
    const int highest = options.highest.value_or(StoredSettings().highest());
    ScanCallbacks callbacks;
    callbacks.stepStarted = [&](int, int address) {
        out.progress(address == BusLink::converterAddress ? QStringLiteral("adresa 255 (převodník)")
                                                          : QStringLiteral("adresa %1/%2").arg(address).arg(highest));
    };
    callbacks.unitFound = [&](const UnitRow& unit) {
        if (printRows)
            out.say(tableRow(unit));
    };
    const ScanResult result = scanBus(link, highest, callbacks);
    out.progress({});
    units = result.units;
    switch (result.end) {
    case ScanResult::End::Completed:
        break;
    case ScanResult::End::Aborted:
        return out.interrupted(QStringLiteral("vyhledávání jednotek přerušeno klávesami Ctrl+C"));
    case ScanResult::End::LineFailed:
        out.complain(QStringLiteral("vyhledávání jednotek přerušeno: %1").arg(QString::fromStdString(result.lineError)));
        return exitNoPort;
    }
    return exitOk;
}
