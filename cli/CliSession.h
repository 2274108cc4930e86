#pragma once

#include "bus/BusLink.h"
#include "bus/ConverterDetection.h"
#include "cli/CliDispatcher.h"
#include "cli/CliOutput.h"
#include "cli/Command.h"
#include "config/ConfigPayload.h"
#include "config/UnitOnBus.h"
#include "settings/StoredSettings.h"
#include "site/SiteFile.h"
#include "units/Unit.h"
#include "units/UnitListFile.h"
#include "units/UnitScan.h"

#include <optional>
#include <vector>

// What the command of one run works with: the options every command
// takes, the output, the bus link, and the unit list. The port is opened
// at most once (see BusCommand), kept for every exchange of the command and
// released at the end, also after Ctrl+C.
class CliSession {
public:
    CliSession(const CommonOptions& options, CliEnvironment& env);

    const CommonOptions& options;
    CliOutput out;
    PortSystem& ports;
    BusLink link;
    // The converter that detection found; none after --port.
    ConverterKind converter = ConverterKind::None;

    // The system's ports offered, in ascending order.
    std::vector<PortRow> portRows();
    // What converter detection probes: the system's ports as above, then the
    // network converters the window lists in the settings file.
    std::vector<PortRow> detectionRows();
    // Converter detection over the given ports; says why each failed when
    // none answers.
    ConverterKind detectOn(const std::vector<PortRow>& rows);
    // --baud, or the window's stored speed.
    int32_t baudRate();
    // The window's settings (Files/_config.ini), read at the first call;
    // when the file is there, standard error names it.
    const StoredSettings& storedSettings();

    // The unit list file (Files/Jednotky.dat), read at the first call and
    // kept for the run.
    const LoadedUnitList& unitList();
    // Why the unit list cannot be used, for a message; empty when it was
    // loaded.
    QString unitListProblem();

    // The unit of the unit list at an address, when it can be configured;
    // otherwise says why not. When there is no list or the list has no unit
    // there, nothing is said and *unlisted is set: the unit is then asked.
    std::optional<Unit> listedUnit(uint8_t address, bool* unlisted = nullptr);
    // The unit to read or write at an address, on the open port, identified
    // through the door (identifyUnit): the unit of the list when it still
    // answers as listed, or, for an address the list does not know,
    // whatever configurable unit answers there. Otherwise says why not and
    // what follows from it.
    std::optional<Unit> unitOnTheBus(const std::optional<Unit>& listed, uint8_t address, const QString& consequence);
    // exitOk after a read or write that went through; otherwise says why
    // not (with what follows from it when the unit was not there) and gives
    // the status of a unit that failed or a line that failed.
    int status(const UnitTransfer& transfer, const QString& consequence);
    // The scan of addresses 0 to the highest and 255, as the window runs it:
    // the exact scan, or with quick the quick scan, which also asks again
    // the addresses of the unit list; what it did is said on standard error
    // and kept in *quick.
    int scanUnits(ScanResult& result, int highest, bool printRows, QuickScanInfo* quick = nullptr);
    // A unit's configuration as read or written: name=value lines, or with
    // --json the unit as a site file keeps it, with the write request sent.
    void printSettings(const SiteUnit& unit, const std::vector<uint8_t>& request = {});

private:
    std::optional<LoadedUnitList> unitList_;
    std::optional<StoredSettings> stored_;
};
