#include "cli/CliCommands.h"

#include "bus/BusLink.h"
#include "bus/ConverterDetection.h"
#include "cli/CliOptions.h"
#include "site/SiteFile.h"
#include "config/ConfigExchange.h"
#include "config/NamedSettings.h"
#include "config/UnitSelection.h"
#include "units/IniSettings.h"
#include "units/UnitListFile.h"
#include "units/UnitScan.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// The window's settings file; the program only reads it.
const QString settingsFile = QStringLiteral("Files/_config.ini");

void printLine(std::ostream& os, const QString& text)
{
    os << text.toUtf8().constData() << '\n';
    os.flush();
}

QString bytesText(const std::vector<uint8_t>& bytes)
{
    QStringList words;
    for (uint8_t b : bytes)
        words << QString::number(b);
    return words.join(QLatin1Char(' '));
}

QJsonArray bytesJson(const std::vector<uint8_t>& bytes)
{
    QJsonArray array;
    for (uint8_t b : bytes)
        array.append(int(b));
    return array;
}

int busAddressOf(const UnitRow& row)
{
    return selectUnit(row.addr, row.type, row.firmware).busAddr.value_or(0);
}

// "jednotka 004 (VOQA 4.1.0)": how every message names a unit.
QString unitLabel(const UnitRow& row)
{
    return QStringLiteral("jednotka %1 (%2 %3)").arg(row.addr, row.type.trimmed(), row.firmware);
}

// The unit table of scan, backup and restore: the four columns of the
// window's list, and what happened to the unit.
QString tableRow(const QString& addr, const QString& type, const QString& firmware, const QString& serial,
                 const QString& state = {})
{
    return QStringLiteral("%1  %2  %3  %4  %5")
        .arg(addr, -6)
        .arg(type, -4)
        .arg(firmware, -8)
        .arg(serial, -13)
        .arg(state)
        .trimmed();
}

QString tableRow(const UnitRow& row, const QString& state = {})
{
    return tableRow(row.addr, row.type, row.firmware, row.serial, state);
}

QJsonObject rowJson(const UnitRow& row)
{
    return {{QStringLiteral("address"), busAddressOf(row)},
            {QStringLiteral("type"), row.type},
            {QStringLiteral("firmware"), row.firmware},
            {QStringLiteral("serial"), row.serial}};
}

// Whether a unit found on the bus can be read and written as the row says:
// both configurable, of the same kind and firmware band.
bool compatible(const UnitRow& expected, const UnitRow& found)
{
    const UnitSelection a = selectUnit(expected.addr, expected.type, expected.firmware);
    const UnitSelection b = selectUnit(found.addr, found.type, found.firmware);
    const std::optional<UnitKind> kind = unitKindOf(expected.type);
    return a.readWrite && b.readWrite && kind == unitKindOf(found.type) && sameBand(*kind, *a.fwNumber, *b.fwNumber);
}

// A unit of the unit list, with how it is read and written.
struct ListedUnit {
    UnitRow row;
    uint8_t address;
    ConfigLayout layout;
};

// One run of one command. It opens the port at most once, keeps it for
// every exchange of the command and releases it at the end, also after
// Ctrl+C.
class CliRun {
public:
    CliRun(const CliOptions& options, CliEnvironment& env)
        : o_(options), env_(env), ports_(env.ports(options.sim)), link_(ports_)
    {
        link_.processMessages = [this] {
            if (env_.interrupted && env_.interrupted())
                link_.requestAbort();
        };
    }

    int run()
    {
        int status = exitOk;
        {
            BusLink::Operation operation(link_);
            try {
                status = dispatch();
            } catch (const BusAborted&) {
                status = interrupted(QStringLiteral("přerušeno klávesami Ctrl+C"));
            }
            link_.ZavriPort();
        }
        progress({});
        return status;
    }

private:
    int dispatch()
    {
        using Command = CliOptions::Command;
        switch (o_.command) {
        case Command::Ports:
            return ports();
        case Command::Detect:
            return detect();
        case Command::Scan:
            return scan();
        case Command::Read:
            return read();
        case Command::Write:
            return write();
        case Command::Backup:
            return backup();
        case Command::Restore:
            return restore();
        }
        return exitUsage;
    }

    // Output ------------------------------------------------------------

    // Both wipe the progress first: on a terminal it stands on the line
    // that the text would go on.
    void say(const QString& text)
    {
        progress({});
        printLine(env_.out, text);
    }
    void complain(const QString& text)
    {
        progress({});
        printLine(env_.err, QStringLiteral("kavor-cli: ") + text);
    }
    void progress(const QString& text)
    {
        if (!env_.progress || (text.isEmpty() && !progressShown_))
            return;
        env_.progress(text);
        progressShown_ = !text.isEmpty();
    }
    void printJson(const QJsonObject& object)
    {
        env_.out << QJsonDocument(object).toJson(QJsonDocument::Indented).constData();
        env_.out.flush();
    }
    int interrupted(const QString& what)
    {
        complain(what);
        return exitInterrupted;
    }

    // The port ----------------------------------------------------------

    std::vector<PortRow> portRows()
    {
        // In ascending order of the port number, as the window's port table
        // sorts them.
        std::vector<PortRow> rows = parsePortList(ports_.portList());
        std::stable_sort(rows.begin(), rows.end(),
                         [](const PortRow& a, const PortRow& b) { return a.caption < b.caption; });
        return rows;
    }

    // Converter detection over the given ports; says why each failed when
    // none answers.
    ConverterKind detectOn(const std::vector<PortRow>& rows)
    {
        progress(QStringLiteral("hledání převodníku"));
        std::vector<PortProbe> probes;
        const ConverterKind kind = detectConverter(link_, rows, &probes);
        progress({});
        if (kind == ConverterKind::None) {
            complain(QStringLiteral("převodník nenalezen"));
            for (const QString& line : QString::fromStdString(detectionHint(probes, ports_)).split(QLatin1Char('\n')))
                printLine(env_.err, QStringLiteral("  ") + line);
        }
        return kind;
    }

    // Opens the port of --port, or the one on which detection finds the
    // converter, at --baud or the window's stored speed.
    int openPort()
    {
        if (o_.portNumber)
            link_.portNumber = o_.portNumber->toStdString();
        else if (detectOn(portRows()) == ConverterKind::None)
            return exitNoPort;
        link_.baudRate = o_.baudRate.value_or(storedBaudRate());
        link_.OtevriPort();
        if (!link_.portError)
            return exitOk;
        const std::string port = "COM" + link_.portNumber;
        complain(QStringLiteral("chyba otevření sériového portu %1: %2")
                     .arg(QString::fromStdString(port),
                          QString::fromStdString(
                              openFailureReason(link_.lastOpenError, link_.lastOpenFailure, ports_.describe(port)))));
        return exitNoPort;
    }

    static int32_t storedBaudRate()
    {
        // As the window takes it: 2400 when stored so, 19200 otherwise.
        return IniSettings(settingsFile).readInt(QStringLiteral("Radio"), QStringLiteral("Baud"), 2400) == 2400 ? 2400
                                                                                                                : 19200;
    }

    static int storedHighest()
    {
        // The window's address control keeps it within 1 to 249.
        return std::clamp(IniSettings(settingsFile).readInt(QStringLiteral("UpDown"), QStringLiteral("Adr"), 1), 1, 249);
    }

    // Units ---------------------------------------------------------------

    // The unit at an address as it identifies itself now; none when nothing
    // answers there.
    std::optional<UnitRow> identify(uint8_t address)
    {
        std::copy(BusLink::identificationRequest.begin(), BusLink::identificationRequest.end(), link_.txBuf.begin());
        return scanAddress(link_, address);
    }

    // The unit now at the row's address, when it can be read and written as
    // the row says; otherwise says why not and what follows from it.
    std::optional<UnitRow> confirmUnit(const UnitRow& expected, uint8_t address, const QString& consequence)
    {
        const std::optional<UnitRow> found = identify(address);
        QString problem;
        if (!found)
            problem = QStringLiteral("neodpovídá");
        else if (!compatible(expected, *found))
            problem = QStringLiteral("na adrese je teď %1 %2").arg(found->type.trimmed(), found->firmware);
        else
            return found;
        complain(QStringLiteral("%1: %2, %3").arg(unitLabel(expected), problem, consequence));
        return std::nullopt;
    }

    std::optional<ListedUnit> listedUnit(uint8_t address)
    {
        const QString path = unitsFilePath();
        const QString unit = QStringLiteral("jednotka %1").arg(addressText(address));
        const LoadedUnitList list = loadUnitList(path);
        if (list.status == LoadStatus::NoFile) {
            complain(QStringLiteral("%1: seznam jednotek %2 neexistuje; vytvoří ho příkaz scan --save").arg(unit, path));
            return std::nullopt;
        }
        if (list.status != LoadStatus::Loaded) {
            complain(QStringLiteral("chyba otevření seznamu jednotek %1").arg(path));
            return std::nullopt;
        }
        for (const UnitRow& row : list.rows) {
            const UnitSelection selection = selectUnit(row.addr, row.type, row.firmware);
            if (selection.busAddr != address)
                continue;
            if (!selection.valid) {
                complain(QStringLiteral("%1: poškozený záznam v seznamu jednotek").arg(unit));
                return std::nullopt;
            }
            if (!selection.readWrite) {
                complain(QStringLiteral("%1: tuto jednotku nelze konfigurovat").arg(unitLabel(row)));
                return std::nullopt;
            }
            return ListedUnit{row, address, *configLayout(row.type, *selection.fwNumber)};
        }
        complain(QStringLiteral("%1: není v seznamu jednotek %2; vyhledejte jednotky příkazem scan --save").arg(unit, path));
        return std::nullopt;
    }

    // A read of the configuration: exitOk with the bytes, or the status of
    // a unit that failed or a line that failed.
    int readUnit(const QString& label, const ConfigLayout& layout, uint8_t address, std::vector<uint8_t>& config)
    {
        try {
            const ConfigReadResult result = readConfiguration(link_, address, layout);
            if (result.outcome == ConfigReadResult::Outcome::Valid) {
                config = result.config;
                return exitOk;
            }
            complain(label + QStringLiteral(": ") + outcomeMessage(result.outcome).text);
            return exitUnitFailed;
        } catch (const ESynaSerError& e) {
            complain(label + QStringLiteral(": ") + readLineFailureText(QString::fromStdString(e.what())));
            return exitNoPort;
        }
    }

    // Writes the configuration bytes and reads them back: the unit must
    // accept them and then hold exactly them.
    int writeAndConfirm(const QString& label, const ConfigLayout& layout, uint8_t address,
                        const std::vector<uint8_t>& config)
    {
        try {
            const ConfigWriteOutcome outcome = writeConfiguration(link_, address, layout.writeRequest(config));
            if (outcome != ConfigWriteOutcome::Accepted) {
                complain(label + QStringLiteral(": ") + outcomeMessage(outcome).text);
                return exitUnitFailed;
            }
        } catch (const ESynaSerError& e) {
            complain(label + QStringLiteral(": ") + writeLineFailureText(QString::fromStdString(e.what())));
            return exitNoPort;
        }
        std::vector<uint8_t> readBack;
        const int status = readUnit(label, layout, address, readBack);
        if (status == exitOk && readBack != config) {
            complain(QStringLiteral("%1: zpětné čtení nesouhlasí: zapsáno %2, přečteno %3")
                         .arg(label, bytesText(config), bytesText(readBack)));
            return exitUnitFailed;
        }
        return status;
    }

    void printSettings(const UnitRow& unit, uint8_t address, const ConfigLayout& layout,
                       const std::vector<uint8_t>& config, const std::vector<uint8_t>& request = {})
    {
        if (o_.json) {
            QJsonObject object =
                siteUnitObject({address, unit.type, unit.firmware, unit.serial, config}, layout);
            if (!request.empty())
                object.insert(QStringLiteral("request"), bytesJson(request));
            printJson(object);
            return;
        }
        for (const auto& [name, value] : namedValues(layout, valuesFromConfig(layout, config)))
            say(name + QLatin1Char('=') + value);
    }

    // The scan of addresses 0 to the highest and 255, as the window runs it.
    int scanUnits(std::vector<UnitRow>& units, bool printRows)
    {
        const int highest = o_.highest.value_or(storedHighest());
        ScanCallbacks callbacks;
        callbacks.stepStarted = [&](int, int address) {
            progress(address == BusLink::converterAddress ? QStringLiteral("adresa 255 (převodník)")
                                                          : QStringLiteral("adresa %1/%2").arg(address).arg(highest));
        };
        callbacks.unitFound = [&](const UnitRow& unit) {
            if (printRows)
                say(tableRow(unit));
        };
        const ScanResult result = scanBus(link_, highest, callbacks);
        progress({});
        units = result.units;
        switch (result.end) {
        case ScanResult::End::Completed:
            break;
        case ScanResult::End::Aborted:
            return interrupted(QStringLiteral("vyhledávání jednotek přerušeno klávesami Ctrl+C"));
        case ScanResult::End::LineFailed:
            complain(QStringLiteral("vyhledávání jednotek přerušeno: %1").arg(QString::fromStdString(result.lineError)));
            return exitNoPort;
        }
        return exitOk;
    }

    // Commands ----------------------------------------------------------

    int ports()
    {
        QJsonArray list;
        for (const PortRow& row : portRows()) {
            const std::string name = "COM" + row.number;
            const PortSystem::Device device = ports_.describe(name);
            QStringList where;
            for (const std::string& part : {device.path, device.adapter})
                if (!part.empty())
                    where << QString::fromStdString(part);
            if (!o_.json)
                say(QStringLiteral("%1  %2").arg(QString::fromStdString(name), -5).arg(where.join(QStringLiteral("  "))));
            list.append(QJsonObject{{QStringLiteral("port"), QString::fromStdString(name)},
                                    {QStringLiteral("device"), QString::fromStdString(device.path)},
                                    {QStringLiteral("adapter"), QString::fromStdString(device.adapter)}});
        }
        if (o_.json)
            printJson({{QStringLiteral("ports"), list}});
        return exitOk;
    }

    int detect()
    {
        std::vector<PortRow> rows;
        if (o_.portNumber)
            rows.push_back({o_.portNumber->rightJustified(2, QLatin1Char('0')).toStdString(), o_.portNumber->toStdString()});
        else
            rows = portRows();
        link_.baudRate = o_.baudRate.value_or(storedBaudRate());
        const ConverterKind kind = detectOn(rows);
        const QString port = QStringLiteral("COM") + QString::fromStdString(link_.portNumber);
        const QString name = QString::fromLatin1(converterStatusText(kind)).trimmed();
        if (o_.json)
            printJson({{QStringLiteral("converter"), kind == ConverterKind::None ? QStringLiteral("none") : name},
                       {QStringLiteral("port"), kind == ConverterKind::None ? QJsonValue() : QJsonValue(port)}});
        else if (kind != ConverterKind::None)
            say(QStringLiteral("převodník %1 na portu %2").arg(name, port));
        return kind == ConverterKind::None ? exitNoPort : exitOk;
    }

    int scan()
    {
        if (const int status = openPort())
            return status;
        if (!o_.json)
            say(tableRow(QStringLiteral("adresa"), QStringLiteral("typ"), QStringLiteral("firmware"),
                         QStringLiteral("sériové číslo")));
        std::vector<UnitRow> units;
        if (const int status = scanUnits(units, !o_.json))
            return status;

        // Only a scan that polled every address replaces the saved list, as
        // in the window.
        bool saved = false;
        if (o_.save) {
            saved = QDir().mkpath(QStringLiteral("Files")) && saveUnitList(unitsFilePath(), units);
            if (!saved) {
                complain(QStringLiteral("chyba uložení seznamu jednotek %1").arg(unitsFilePath()));
                return exitUnitFailed;
            }
        }
        if (o_.json) {
            QJsonArray list;
            for (const UnitRow& unit : units)
                list.append(rowJson(unit));
            printJson({{QStringLiteral("port"), QStringLiteral("COM") + QString::fromStdString(link_.portNumber)},
                       {QStringLiteral("units"), list},
                       {QStringLiteral("saved"), saved}});
            return exitOk;
        }
        say(QStringLiteral("nalezeno jednotek: %1").arg(units.size()));
        if (saved)
            say(QStringLiteral("seznam jednotek uložen do %1").arg(unitsFilePath()));
        return exitOk;
    }

    int read()
    {
        const std::optional<ListedUnit> unit = listedUnit(o_.address);
        if (!unit)
            return exitUnitFailed;
        if (const int status = openPort())
            return status;
        const std::optional<UnitRow> found = confirmUnit(unit->row, unit->address, QStringLiteral("nic nepřečteno"));
        if (!found)
            return exitUnitFailed;
        std::vector<uint8_t> config;
        if (const int status = readUnit(unitLabel(unit->row), unit->layout, unit->address, config))
            return status;
        printSettings(*found, unit->address, unit->layout, config);
        return exitOk;
    }

    int write()
    {
        const std::optional<ListedUnit> unit = listedUnit(o_.address);
        if (!unit)
            return exitUnitFailed;
        const QString label = unitLabel(unit->row);
        const ConfigLayout& layout = unit->layout;
        // Everything that can be refused without the unit is refused before
        // the port is even opened.
        const ParsedChanges parsed = parseChanges(layout.kind, layout.firmware, o_.assignments);
        if (!parsed.refusals.isEmpty()) {
            for (const QString& refusal : parsed.refusals)
                complain(label + QStringLiteral(": ") + refusal);
            complain(label + QStringLiteral(": nic neodesláno"));
            return exitUnitFailed;
        }

        if (const int status = openPort())
            return status;
        const std::optional<UnitRow> found = confirmUnit(unit->row, unit->address, QStringLiteral("nic nezapsáno"));
        if (!found)
            return exitUnitFailed;
        std::vector<uint8_t> current;
        if (const int status = readUnit(label, layout, unit->address, current))
            return status;
        ConfigValues values = valuesFromConfig(layout, current);
        const QStringList refusals = applyChanges(layout.kind, values, parsed.changes);
        if (!refusals.isEmpty()) {
            for (const QString& refusal : refusals)
                complain(label + QStringLiteral(": ") + refusal);
            complain(label + QStringLiteral(": nic nezapsáno"));
            return exitUnitFailed;
        }
        const std::vector<uint8_t> config = layout.encode(values);
        if (const int status = writeAndConfirm(label, layout, unit->address, config))
            return status;
        printSettings(*found, unit->address, layout, config, layout.writeRequest(config));
        return exitOk;
    }

    int backup()
    {
        std::vector<UnitRow> rows;
        if (o_.fromList) {
            const LoadedUnitList list = loadUnitList(unitsFilePath());
            if (list.status != LoadStatus::Loaded) {
                complain(list.status == LoadStatus::NoFile
                             ? QStringLiteral("seznam jednotek %1 neexistuje; vytvoří ho příkaz scan --save").arg(unitsFilePath())
                             : QStringLiteral("chyba otevření seznamu jednotek %1").arg(unitsFilePath()));
                return exitUnitFailed;
            }
            rows = list.rows;
            if (const int status = openPort())
                return status;
        } else {
            if (const int status = openPort())
                return status;
            if (const int status = scanUnits(rows, false))
                return status;
        }

        if (!o_.json)
            say(tableRow(QStringLiteral("adresa"), QStringLiteral("typ"), QStringLiteral("firmware"),
                         QStringLiteral("sériové číslo"), QStringLiteral("stav")));
        int status = exitOk;
        std::vector<SiteUnit> units;
        QJsonArray report;
        auto note = [&](const UnitRow& row, const char* state) {
            QJsonObject entry = rowJson(row);
            entry.insert(QStringLiteral("status"), QLatin1String(state));
            report.append(entry);
        };
        for (size_t i = 0; i < rows.size(); ++i) {
            progress(QStringLiteral("jednotka %1/%2").arg(i + 1).arg(rows.size()));
            link_.pump();
            const UnitRow& row = rows[i];
            const UnitSelection selection = selectUnit(row.addr, row.type, row.firmware);
            if (!selection.busAddr) {
                complain(QStringLiteral("poškozený záznam v seznamu jednotek: adresa „%1“").arg(row.addr));
                note(row, "damaged");
                status = exitUnitFailed;
                continue;
            }
            // A firmware text that is no version number cannot be
            // configured either: the window refuses to select its row.
            if (!selection.readWrite) {
                if (!o_.json)
                    say(tableRow(row, QStringLiteral("nelze konfigurovat")));
                note(row, "not_configurable");
                continue;
            }
            UnitRow unit = row;
            if (o_.fromList) {
                const std::optional<UnitRow> found = confirmUnit(row, *selection.busAddr, QStringLiteral("nezálohována"));
                if (!found) {
                    note(row, "failed");
                    status = exitUnitFailed;
                    continue;
                }
                unit = *found;
            }
            const ConfigLayout layout = *configLayout(unit.type, *firmwareNumber(unit.firmware));
            std::vector<uint8_t> config;
            const int read = readUnit(unitLabel(unit), layout, *selection.busAddr, config);
            if (read == exitNoPort)
                return read;
            if (read != exitOk) {
                note(unit, "failed");
                status = exitUnitFailed;
                continue;
            }
            units.push_back({*selection.busAddr, unit.type, unit.firmware, unit.serial, config});
            if (!o_.json)
                say(tableRow(unit, QStringLiteral("zálohována")));
            note(unit, "backed_up");
        }
        progress({});

        if (!saveSiteFile(o_.file, units)) {
            complain(QStringLiteral("soubor %1 nelze zapsat").arg(o_.file));
            return exitUnitFailed;
        }
        if (o_.json)
            printJson({{QStringLiteral("file"), o_.file}, {QStringLiteral("units"), report}});
        else
            say(QStringLiteral("záloha uložena do %1 (jednotek: %2)").arg(o_.file).arg(units.size()));
        return status;
    }

    int restore()
    {
        const SiteFileContents site = loadSiteFile(o_.file);
        if (!site.error.isEmpty()) {
            complain(site.error + QStringLiteral("; nic neodesláno"));
            return exitUnitFailed;
        }
        QJsonArray report;
        if (o_.dryRun) {
            if (!o_.json)
                say(tableRow(QStringLiteral("adresa"), QStringLiteral("typ"), QStringLiteral("firmware"),
                             QStringLiteral("sériové číslo"), QStringLiteral("adresa | požadavek")));
            for (const SiteUnit& unit : site.units) {
                const std::vector<uint8_t> request = siteUnitLayout(unit).writeRequest(unit.config);
                if (!o_.json)
                    say(tableRow(addressText(unit.address), unit.type, unit.firmware, unit.serial,
                                 QStringLiteral("%1 | %2").arg(unit.address).arg(bytesText(request))));
                report.append(QJsonObject{{QStringLiteral("address"), unit.address},
                                          {QStringLiteral("type"), unit.type},
                                          {QStringLiteral("firmware"), unit.firmware},
                                          {QStringLiteral("serial"), unit.serial},
                                          {QStringLiteral("request"), bytesJson(request)}});
            }
            if (o_.json)
                printJson({{QStringLiteral("file"), o_.file}, {QStringLiteral("dry_run"), true}, {QStringLiteral("units"), report}});
            return exitOk;
        }

        if (const int status = openPort())
            return status;
        if (!o_.json)
            say(tableRow(QStringLiteral("adresa"), QStringLiteral("typ"), QStringLiteral("firmware"),
                         QStringLiteral("sériové číslo"), QStringLiteral("stav")));
        int status = exitOk;
        int restored = 0;
        for (size_t i = 0; i < site.units.size(); ++i) {
            progress(QStringLiteral("jednotka %1/%2").arg(i + 1).arg(site.units.size()));
            link_.pump();
            const SiteUnit& unit = site.units[i];
            const UnitRow saved{addressText(unit.address), unit.type, unit.firmware, unit.serial};
            QJsonObject entry = rowJson(saved);
            const uint8_t address = static_cast<uint8_t>(unit.address);
            const std::optional<UnitRow> found = confirmUnit(saved, address, QStringLiteral("neobnovena"));
            if (!found) {
                entry.insert(QStringLiteral("status"), QStringLiteral("refused"));
                report.append(entry);
                status = exitUnitFailed;
                continue;
            }
            const ConfigLayout layout = *configLayout(found->type, *firmwareNumber(found->firmware));
            const int written = writeAndConfirm(unitLabel(saved), layout, address, unit.config);
            if (written == exitNoPort)
                return written;
            if (written != exitOk) {
                entry.insert(QStringLiteral("status"), QStringLiteral("failed"));
                report.append(entry);
                status = exitUnitFailed;
                continue;
            }
            ++restored;
            // A unit replaced by another of the same type and band is
            // restored all the same, and said to be another one.
            const bool replaced = found->serial != unit.serial;
            QString state = QStringLiteral("obnovena");
            if (replaced)
                state += QStringLiteral(", vyměněná jednotka (v záloze %1)").arg(unit.serial);
            if (found->firmware != unit.firmware)
                state += QStringLiteral(", firmware v záloze %1").arg(unit.firmware);
            if (!o_.json)
                say(tableRow(*found, state));
            entry.insert(QStringLiteral("status"), replaced ? QStringLiteral("replaced") : QStringLiteral("restored"));
            entry.insert(QStringLiteral("serial_on_bus"), found->serial);
            entry.insert(QStringLiteral("firmware_on_bus"), found->firmware);
            report.append(entry);
        }
        progress({});
        if (o_.json)
            printJson({{QStringLiteral("file"), o_.file}, {QStringLiteral("dry_run"), false}, {QStringLiteral("units"), report}});
        else
            say(QStringLiteral("obnoveno jednotek: %1 z %2").arg(restored).arg(site.units.size()));
        return status;
    }

    const CliOptions& o_;
    CliEnvironment& env_;
    PortSystem& ports_;
    BusLink link_;
    bool progressShown_ = false;
};

} // namespace

int runCli(const QStringList& arguments, CliEnvironment& env)
{
    const CommandLine commandLine = parseCommandLine(arguments);
    if (commandLine.help) {
        printLine(env.out, usageText().trimmed());
        return exitOk;
    }
    if (!commandLine.error.isEmpty()) {
        printLine(env.err, QStringLiteral("kavor-cli: ") + commandLine.error);
        printLine(env.err, QStringLiteral("kavor-cli --help vypíše nápovědu"));
        return exitUsage;
    }
    return CliRun(commandLine.options, env).run();
}
