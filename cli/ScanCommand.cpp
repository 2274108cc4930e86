/*
 * Searches the bus for units, prints them and can save them as the unit list. The options are
 * parsed into members first, and the scan then runs with them. What follows depends on how clean
 * the scan was: saving is decided by replacesSavedList, and late bytes turn the exit code into a
 * failure although the units found are still reported. Table rows and JSON exclude each other,
 * while notes and complaints go out in both modes.
 */
#include "cli/BusCommand.h"
#include "cli/CliSession.h"
#include "settings/FilesFolder.h"
#include "units/UnitList.h"
#include "units/UnitListFile.h"

#include <QDir>

// scan: the units on the bus as a table, and with --save the unit list file
// as the window writes it after a scan.

namespace {

class ScanCommand : public BusCommand {
public:
    const char* name() const override { return "scan"; }
    QString summary() const override
    {
        return QStringLiteral("vyhledání jednotek na adresách 0 až N a 255;\n"
                              "--quick rychlé vyhledání (krátké čekání, sporné adresy znovu);\n"
                              "--save uloží seznam jednotek (%1)")
            .arg(unitsFilePath());
    }
    QList<QCommandLineOption> ownOptions() const override
    {
        return {HighestAddressOption::declaration(), QCommandLineOption(QStringLiteral("save")),
                QCommandLineOption(QStringLiteral("quick"))};
    }

    QString parse(const QCommandLineParser& line, const QStringList& arguments) override
    {
        if (const QString error = parseCommon(line); !error.isEmpty())
            return error;
        if (const QString error = highest_.parse(line); !error.isEmpty())
            return error;
        save_ = line.isSet(QStringLiteral("save"));
        quick_ = line.isSet(QStringLiteral("quick"));
        return noArguments(arguments);
    }

protected:
    int runOnBus(CliSession& s) override
    {
        const CommonOptions& o = s.options;
        if (!o.json)
            s.out.say(tableHeading());
        ScanResult scan;
        QuickScanInfo quick;
        // The quick scan is chosen by passing a place for its details; a null pointer asks for the
        // ordinary one. A failed scan returns here, before anything could be saved over the old
        // list.
        if (const int status = s.scanUnits(scan, highest_.highest(s), !o.json, quick_ ? &quick : nullptr))
            return status;
        const std::vector<Unit>& units = scan.units;

        // The range came from the window's settings, which the user may not
        // have in mind: said on standard error, apart from the table and
        // the JSON.
        if (!highest_.given())
            s.out.note(highest_.storedRangeNote(s));

        bool saved = false;
        // Asking for --save is not enough: the scan must also be fit to replace the stored list.
        // If it is not, saved stays false, and the JSON says so.
        if (save_ && replacesSavedList(scan)) {
            QString problem = unitsFilePath();
            // The folder is made first, and if that fails the save is not tried. The problem text
            // starts as the file's path, so the complaint names the file even then.
            saved = makeFilesFolder() && saveUnitList(unitsFilePath(), UnitList::ofUnits(units).rows(), &problem);
            if (!saved) {
                // A failed save ends the command here, so neither the JSON nor the count of units
                // is printed.
                s.out.complain(QStringLiteral("chyba uložení seznamu jednotek %1").arg(problem));
                return exitUnitFailed;
            }
        }
        // A scan that heard bytes it could not account for may miss a unit
        // that answered late: it is said, and the saved list stays.
        int status = exitOk;
        // This does not return: the units that were heard are still printed below, and just the
        // exit code tells that the result may be incomplete.
        if (scan.late.any()) {
            s.out.complain(QStringLiteral("%1; jednotka na některé z těchto adres mohla odpovědět pozdě a ve výsledku "
                                          "chybět, vyhledejte jednotky znovu%2")
                               .arg(QString::fromStdString(lateBytesText(scan.late)),
                                    save_ ? QStringLiteral("; seznam jednotek neuložen") : QString()));
            status = exitUnitFailed;
        }
        if (o.json) {
            QJsonArray list;
            for (const Unit& unit : units)
                list.append(unit.json());
            QJsonObject result{{QStringLiteral("port"), QString::fromStdString(s.link.portName())},
                               {QStringLiteral("units"), list},
                               {QStringLiteral("saved"), saved}};
            // The quick object appears with --quick alone. Its asked_again list may be empty,
            // which means no address had to be asked a second time.
            if (quick_) {
                QJsonArray again;
                for (int address : quick.askedAgain)
                    again.append(address);
                result.insert(QStringLiteral("quick"), QJsonObject{{QStringLiteral("wait_ms"), quick.waitMs},
                                                                   {QStringLiteral("asked_again"), again}});
            }
            s.out.printJson(result);
            return status;
        }
        s.out.say(QStringLiteral("nalezeno jednotek: %1").arg(units.size()));
        // Printed after a real save, not merely when --save was given.
        if (saved)
            s.out.say(QStringLiteral("seznam jednotek uložen do %1").arg(unitsFilePath()));
        return status;
    }

private:
    HighestAddressOption highest_;
    bool save_ = false;
    bool quick_ = false;
};

} // namespace

std::unique_ptr<CliCommand> makeScanCommand()
{
    return std::make_unique<ScanCommand>();
}
