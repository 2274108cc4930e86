/*
 * Carries out the shared work of the commands: finding the converter, choosing the speed, looking
 * units up in the list, identifying them on the bus, scanning, and reporting how it went. Settings
 * and the unit list are loaded when first needed and then kept, so one run works with one state of
 * each file. Failures are worded here and sent to the output; the caller gets an empty optional, a
 * converter kind or an exit status and need not explain the failure again.
 */
#include "cli/CliSession.h"

#include "config/NamedSettings.h"
#include "settings/StoredSettings.h"
#include "site/SiteFile.h"
#include "units/UnitListFile.h"
#include "units/UnitScan.h"

#include <QDir>
#include <QFileInfo>

// The members are initialised in the order of their declaration, and the link is built on ports,
// so ports has to stay declared before it. The options and the environment are held by reference
// and must outlive the session.
CliSession::CliSession(const CommonOptions& o, CliEnvironment& env)
    : options(o), out(env, o.json), ports(env.ports(o.sim)), link(ports)
{
    // An interruption does not end the program here: it only asks the link to abort, and a scan
    // cut short that way comes back as End::Aborted, which scanUnits() turns into exitInterrupted.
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
    // The note about the file is inside this block so that it appears once a run, however many
    // callers ask for settings.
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
    // Problems in the stored list do not stop detection: they are reported and the names that were
    // accepted are still used. As complaints, they also become part of the JSON error if the run
    // fails later.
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
    // The probes record what happened on each port; they are needed only to build the hint when no
    // converter answers.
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
    // With --baud the settings are not loaded here, so the note naming their file is not printed
    // either.
    return options.baudRate ? *options.baudRate : storedSettings().baudRate();
}

const LoadedUnitList& CliSession::unitList()
{
    // A failed load is kept too, with its status, and is not tried again in this run.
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
    // The loader's own description is preferred; without one the message falls back to the path.
    const QString& problem = unitList().problem;
    if (!problem.isEmpty())
        return QStringLiteral("chyba otevření seznamu jednotek %1").arg(problem);
    return QStringLiteral("chyba otevření seznamu jednotek %1").arg(unitsFilePath());
}

// A caller that passes unlisted must set it to false first, since it is only ever set to true
// here. An empty return then has two meanings: with *unlisted true nothing was printed and the
// unit may be asked on the bus; with it still false the reason has been reported and the command
// should fail.
std::optional<Unit> CliSession::listedUnit(uint8_t address, bool* unlisted)
{
    const ListedAt listed = unitListedAt(unitList(), address);
    switch (listed.state) {
    case ListedAt::State::NoList:
        if (unlisted) {
            *unlisted = true;
            return std::nullopt;
        }
        out.complain(addressLabel(address) + QStringLiteral(": ") + unitListProblem());
        return std::nullopt;
    // An unusable list is an error even for a caller that passed unlisted, because it cannot tell
    // whether the address is in it. A damaged record below is treated the same way.
    case ListedAt::State::Unusable:
        out.complain(unitListProblem());
        return std::nullopt;
    case ListedAt::State::NotListed:
        if (unlisted) {
            *unlisted = true;
            return std::nullopt;
        }
        out.complain(QStringLiteral("%1: není v seznamu jednotek %2; vyhledejte jednotky příkazem scan --save")
                         .arg(addressLabel(address), unitsFilePath()));
        return std::nullopt;
    case ListedAt::State::Damaged:
        out.complain(QStringLiteral("%1: poškozený záznam v seznamu jednotek").arg(addressLabel(address)));
        return std::nullopt;
    case ListedAt::State::Listed:
        break;
    }
    // Being listed is not enough: without a known configuration layout there is nothing to read or
    // write by.
    if (!configLayoutOf(*listed.unit)) {
        out.complain(QStringLiteral("%1: tuto jednotku nelze konfigurovat").arg(listed.unit->label()));
        return std::nullopt;
    }
    return listed.unit;
}

std::optional<Unit> CliSession::unitOnTheBus(const std::optional<Unit>& listed, uint8_t address,
                                             const QString& consequence)
{
    // Without a listed unit a null pointer is passed, so there is no expected identity to compare
    // the answer with.
    const UnitAtAddress there = identifyUnit(link, address, listed ? &*listed : nullptr);
    if (there.state == UnitAtAddress::State::Matches)
        return there.found;
    // The unit the user knows there: the listed one, or what answered.
    const QString who = listed ? listed->label() : there.found ? there.found->label() : addressLabel(address);
    out.complain(QStringLiteral("%1: %2, %3").arg(who, there.problem(), consequence));
    return std::nullopt;
}

// Only a unit that was not there gets the consequence added to its message. A failure of the unit
// gives exitUnitFailed, while a failure of the line gives exitNoPort, so a calling script can tell
// them apart.
int CliSession::status(const UnitTransfer& transfer, const QString& consequence)
{
    switch (transfer.end) {
    case UnitTransfer::End::Done:
        return exitOk;
    case UnitTransfer::End::NotThere:
        out.complain(QStringLiteral("%1: %2, %3").arg(transfer.unit.label(), transfer.failure, consequence));
        return exitUnitFailed;
    case UnitTransfer::End::UnitFailed:
        out.complain(transfer.unit.label() + QStringLiteral(": ") + transfer.failure);
        return exitUnitFailed;
    case UnitTransfer::End::LineFailed:
        break;
    }
    out.complain(transfer.unit.label() + QStringLiteral(": ") + transfer.failure);
    return exitNoPort;
}

int CliSession::scanUnits(ScanResult& result, int highest, bool printRows, QuickScanInfo* quick)
{
    // The callbacks capture locals and parameters by reference and are valid only during this
    // call. With highest 31, address 5 shows as "adresa 5/31", and the converter's own address
    // gets a separate text because it lies outside that range.
    ScanCallbacks callbacks;
    callbacks.stepStarted = [&](int, int address) {
        out.progress(address == BusLink::converterAddress ? QStringLiteral("adresa 255 (převodník)")
                                                          : QStringLiteral("adresa %1/%2").arg(address).arg(highest));
    };
    callbacks.unitFound = [&](const Unit& unit) {
        if (printRows)
            out.say(tableRow(unit.row()));
    };
    if (quick) {
        const LoadedUnitList& list = unitList();
        // A list that cannot be read does not stop the quick scan; it merely runs without the
        // extra addresses, as it does when there is no list.
        if (list.status == LoadStatus::Unreadable)
            out.note(QStringLiteral("seznam jednotek nepoužit: %1").arg(list.problem));
        result = quickScanBus(link, highest,
                              list.status == LoadStatus::Loaded ? listedAddresses(list.rows) : std::vector<int>{},
                              callbacks, quick);
    } else {
        result = scanBus(link, highest, callbacks);
    }
    out.progress({});
    if (quick && result.end == ScanResult::End::Completed)
        out.note(QString::fromStdString(quickScanText(*quick)));
    // The result is filled in before this point, so after an abort or a line failure the caller
    // still holds what the scan returned and must go by the status.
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

void CliSession::printSettings(const SiteUnit& unit, const std::vector<uint8_t>& request)
{
    // The JSON object is only stored here and is printed by finish(). The write request appears
    // only in this form; the text form below prints the settings alone.
    if (options.json) {
        QJsonObject object = siteUnitObject(unit);
        if (!request.empty())
            object.insert(QStringLiteral("request"), bytesJson(request));
        out.printJson(object);
        return;
    }
    for (const auto& [name, value] : namedValues(unit.layout, valuesFromConfig(unit.layout, unit.config)))
        out.say(name + QLatin1Char('=') + value);
}
