#include "cli/CliSession.h"

#include "config/ConfigExchange.h"
#include "config/NamedSettings.h"
#include "config/UnitSelection.h"
#include "settings/StoredSettings.h"
#include "site/SiteBackup.h"
#include "site/SiteFile.h"
#include "units/UnitListFile.h"
#include "units/UnitScan.h"

#include <QDir>
#include <QFileInfo>

CliSession::CliSession(const CommonOptions& o, CliEnvironment& env)
    : options(o), out(env, o.json), ports(env.ports(o.sim)), link(ports)
{
    link.setTurn([this, &env] {
        if (env.interrupted && env.interrupted())
            link.requestAbort();
    });
    // The lines of the window's traffic log, as the bus goes.
    if (o.trace)
        link.tap = [this](const TrafficEvent& event) { out.trace(trafficLine(event, QTime::currentTime())); };
}

const StoredSettings& CliSession::storedSettings()
{
    if (!stored_) {
        stored_.emplace();
        // The window started from the menu keeps its settings in another
        // folder than this one: which file was read is said.
        const QFileInfo file(stored_->path());
        if (file.exists())
            out.note(QStringLiteral("nastavení z %1").arg(QDir::toNativeSeparators(file.absoluteFilePath())));
    }
    return *stored_;
}

std::vector<PortRow> CliSession::portRows()
{
    return portsInProbeOrder(ports.portList());
}

std::vector<PortRow> CliSession::detectionRows()
{
    const StoredSettings& settings = storedSettings();
    const NetworkConverterList converters = settings.networkConverterList();
    // What the window would say of the list when it opens its dialog.
    for (const QString& note : converters.notes())
        out.complain(QStringLiteral("%1: %2").arg(settings.path(), note));
    return withNetworkPorts(portRows(), converters.names);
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

int32_t CliSession::baudRate()
{
    return options.baudRate ? *options.baudRate : storedSettings().baudRate();
}

const LoadedUnitList& CliSession::unitList()
{
    if (!unitList_)
        unitList_ = loadUnitList(unitsFilePath());
    return *unitList_;
}

QString CliSession::unitListProblem()
{
    const LoadStatus status = unitList().status;
    if (status == LoadStatus::Loaded)
        return {};
    if (status == LoadStatus::NoFile)
        return QStringLiteral("seznam jednotek %1 neexistuje; vytvoří ho příkaz scan --save").arg(unitsFilePath());
    return QStringLiteral("chyba otevření seznamu jednotek %1").arg(unitsFilePath());
}

std::optional<UnitRow> CliSession::confirmUnit(const UnitRow& expected, uint8_t address, const QString& consequence)
{
    const UnitAtAddress there = checkUnitAt(link, expected, address);
    if (there.state == UnitAtAddress::State::Matches)
        return there.found;
    out.complain(QStringLiteral("%1: %2, %3").arg(unitLabel(expected), there.problem(), consequence));
    return std::nullopt;
}

std::optional<ListedUnit> CliSession::listedUnit(uint8_t address, bool* unlisted)
{
    const QString unit = QStringLiteral("jednotka %1").arg(addressText(address));
    const LoadedUnitList& list = unitList();
    if (list.status == LoadStatus::NoFile && unlisted) {
        *unlisted = true;
        return std::nullopt;
    }
    if (list.status == LoadStatus::NoFile) {
        out.complain(unit + QStringLiteral(": ") + unitListProblem());
        return std::nullopt;
    }
    if (list.status != LoadStatus::Loaded) {
        out.complain(unitListProblem());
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
        return ListedUnit{row, address, configLayout(*unitKindOf(row.type), *selection.fwNumber)};
    }
    if (unlisted) {
        *unlisted = true;
        return std::nullopt;
    }
    out.complain(QStringLiteral("%1: není v seznamu jednotek %2; vyhledejte jednotky příkazem scan --save")
                     .arg(unit, unitsFilePath()));
    return std::nullopt;
}

std::optional<ListedUnit> CliSession::unitOnTheBus(const std::optional<ListedUnit>& listed, uint8_t address,
                                                   const QString& consequence)
{
    if (listed) {
        const std::optional<UnitRow> found = confirmUnit(listed->row, address, consequence);
        if (!found)
            return std::nullopt;
        return ListedUnit{*found, address, listed->layout};
    }
    // Not in the list: the unit is identified as the scan identifies it,
    // and its reply gives its type and firmware.
    const std::optional<UnitRow> found = scanAddress(link, address);
    if (!found) {
        out.complain(QStringLiteral("jednotka %1: neodpovídá, %2").arg(addressText(address), consequence));
        return std::nullopt;
    }
    const UnitSelection selection = selectUnit(found->addr, found->type, found->firmware);
    if (!selection.readWrite) {
        out.complain(QStringLiteral("%1: tuto jednotku nelze konfigurovat, %2").arg(unitLabel(*found), consequence));
        return std::nullopt;
    }
    return ListedUnit{*found, address, configLayout(*unitKindOf(found->type), *selection.fwNumber)};
}

int CliSession::status(const QString& label, const ConfigTransfer& transfer)
{
    if (transfer.end == ConfigTransfer::End::Done)
        return exitOk;
    out.complain(label + QStringLiteral(": ") + transfer.failure);
    return transfer.end == ConfigTransfer::End::LineFailed ? exitNoPort : exitUnitFailed;
}

int CliSession::readUnit(const QString& label, const ConfigLayout& layout, uint8_t address,
                         std::vector<uint8_t>& config)
{
    const ConfigTransfer read = readUnitConfiguration(link, address, layout);
    config = read.config;
    return status(label, read);
}

int CliSession::writeAndConfirm(const QString& label, const ConfigLayout& layout, uint8_t address,
                                const std::vector<uint8_t>& config)
{
    return status(label, writeAndReadBack(link, address, layout, config));
}

int CliSession::scanUnits(ScanResult& result, int highest, bool printRows, QuickScanInfo* quick)
{
    ScanCallbacks callbacks;
    callbacks.stepStarted = [&](int, int address) {
        out.progress(address == BusLink::converterAddress ? QStringLiteral("adresa 255 (převodník)")
                                                          : QStringLiteral("adresa %1/%2").arg(address).arg(highest));
    };
    callbacks.unitFound = [&](const UnitRow& unit) {
        if (printRows)
            out.say(tableRow(unit));
    };
    if (quick) {
        const LoadedUnitList& list = unitList();
        result = quickScanBus(link, highest,
                              list.status == LoadStatus::Loaded ? listedAddresses(list.rows) : std::vector<int>{},
                              callbacks, quick);
    } else {
        result = scanBus(link, highest, callbacks);
    }
    out.progress({});
    if (quick && result.end == ScanResult::End::Completed)
        out.note(QString::fromStdString(quickScanText(*quick)));
    switch (result.end) {
    case ScanResult::End::Completed:
        break;
    case ScanResult::End::Aborted:
        return out.interrupted(QStringLiteral("vyhledávání jednotek přerušeno klávesami Ctrl+C"));
    case ScanResult::End::LineFailed:
        out.complain(
            QStringLiteral("vyhledávání jednotek přerušeno: %1").arg(QString::fromStdString(result.lineError)));
        return exitNoPort;
    }
    return exitOk;
}

void CliSession::printSettings(const UnitRow& unit, uint8_t address, const ConfigLayout& layout,
                               const std::vector<uint8_t>& config, const std::vector<uint8_t>& request)
{
    if (options.json) {
        QJsonObject object = siteUnitObject({address, unit.type, unit.firmware, unit.serial, config}, layout);
        if (!request.empty())
            object.insert(QStringLiteral("request"), bytesJson(request));
        out.printJson(object);
        return;
    }
    for (const auto& [name, value] : namedValues(layout, valuesFromConfig(layout, config)))
        out.say(name + QLatin1Char('=') + value);
}
