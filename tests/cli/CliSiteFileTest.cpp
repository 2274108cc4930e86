#include "CliTestFixture.h"

#include "site/SiteFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <functional>
#include <ostream>

#include <sys/stat.h>

// Backup and restore through the site file.

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A write request to the address: a request whose command byte is one of
// the writes.
bool anyWriteTo(const std::vector<std::vector<uint8_t>>& requests)
{
    for (const std::vector<uint8_t>& r : requests)
        if (!r.empty() && (r[0] == 8 || r[0] == 11 || r[0] == 18 || r[0] == 20))
            return true;
    return false;
}

// The installation is backed up; then unit 1 is replaced by a new unit of
// the same type (another serial number, factory configuration), unit 2 was
// reconfigured by hand, and at address 3 a KR06 hangs where the ZELK was.
// The restore gives units 1, 2 and 4 their configuration back and leaves
// the KR06 alone.
TEST_F(CliTest, RestoreOntoAReplacedAndAChangedUnit)
{
    ASSERT_EQ(run({"backup", "site.json", "--to", "9"}).exit, exitOk);
    const std::vector<uint8_t> unit1 = configOf(1);
    const std::vector<uint8_t> unit2 = configOf(2);
    const std::vector<uint8_t> unit4 = configOf(4);

    *bus.device(3, 1) = SimDevice::unit(1, "VOQ ", 0x46, 4321, {0xFF});
    configOf(2) = {0xF1, 0x03};
    *bus.device(3, 3) = SimDevice::unit(3, "KR6 ", 0x31, 777, {0x1F});
    bus.clearEvents();

    const Run r = run({"restore", "site.json", "--port", "COM3"});

    EXPECT_EQ(r.exit, exitUnitFailed);
    EXPECT_EQ(r.out, "adresa  typ   firmware  sériové číslo  stav\n"
                     "001     VOQA  4.6.0     20304321       obnovena, vyměněná jednotka (v záloze 20301234), "
                     "firmware v záloze 4.5.0\n"
                     "002     VOQI  1.5.0     20420077       obnovena\n"
                     "004     VOQA  4.1.0     20301877       obnovena\n"
                     "obnoveno jednotek: 3 z 4\n");
    EXPECT_EQ(r.err, "kavor-cli: jednotka 003 (ZELK 1.0.0): na adrese je teď KR06 3.1.0, neobnovena\n");
    EXPECT_EQ(configOf(1), unit1);
    EXPECT_EQ(configOf(2), unit2);
    EXPECT_EQ(configOf(4), unit4);
    EXPECT_EQ(configOf(3), std::vector<uint8_t>{0x1F});
    EXPECT_FALSE(anyWriteTo(requestsTo(3)));
    EXPECT_EQ(bus.openLines(), 0);
}

// A unit that answers as the saved type and band is written even when its
// configuration cannot be read: the backup is what would repair it. The
// read back checks the write and says that it could not.
TEST_F(CliTest, RestoreWritesAUnitWhoseConfigurationCannotBeRead)
{
    ASSERT_EQ(run({"backup", "site.json", "--to", "9"}).exit, exitOk);
    const std::vector<uint8_t> unit1 = configOf(1);
    configOf(1) = {0x00};
    bus.device(3, 1)->readFault = SimFault::of(SimFault::Kind::BadSum);
    ASSERT_EQ(run({"read", "1", "--port", "COM3"}).exit, exitUnitFailed);
    bus.clearEvents();

    const Run r = run({"restore", "site.json", "--port", "COM3"});

    EXPECT_EQ(r.exit, exitUnitFailed);
    EXPECT_TRUE(anyWriteTo(requestsTo(1)));
    EXPECT_EQ(configOf(1), unit1);
    EXPECT_TRUE(r.err.startsWith(
        QStringLiteral("kavor-cli: jednotka 001 (VOQA 4.5.0): Zápis jednotka přijala, ale zpětné čtení selhalo")))
        << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith("obnoveno jednotek: 3 z 4\n")) << r.out.toStdString();
    EXPECT_EQ(bus.openLines(), 0);
}

TEST_F(CliTest, DryRunPrintsTheRequestsAndSendsNothing)
{
    ASSERT_EQ(run({"backup", "site.json", "--to", "9"}).exit, exitOk);
    bus.clearEvents();

    const Run r = run({"restore", "site.json", "--dry-run"});

    EXPECT_EQ(r.exit, exitOk);
    EXPECT_EQ(r.out, "adresa  typ   firmware  sériové číslo  adresa | požadavek\n"
                     "001     VOQA  4.5.0     20301234       1 | 20 51 51 51 51 222 86\n"
                     "002     VOQI  1.5.0     20420077       2 | 20 51 51 51 53 1 49\n"
                     "003     ZELK  1.0.0     20500411       3 | 20 51 51 51 74 0 29\n"
                     "004     VOQA  4.1.0     20301877       4 | 8 30 226\n");
    EXPECT_TRUE(bus.events().empty());
}

// A site file that is damaged, of a newer version or with a value out of
// range is refused as a whole, naming the place, before the port is opened.
struct DamageCase {
    const char* name;
    std::function<QByteArray(const QByteArray&)> damage;
    QString place; // what the message names, after the file
};
void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

// The document with one change made to its JSON.
QByteArray edited(const QByteArray& data, const std::function<void(QJsonObject&)>& edit)
{
    QJsonObject root = QJsonDocument::fromJson(data).object();
    edit(root);
    return QJsonDocument(root).toJson();
}

// A change to unit i of the document.
std::function<QByteArray(const QByteArray&)> unitEdit(int i, const std::function<void(QJsonObject&)>& edit)
{
    return [=](const QByteArray& data) {
        return edited(data, [&](QJsonObject& root) {
            QJsonArray units = root["units"].toArray();
            QJsonObject unit = units[i].toObject();
            edit(unit);
            units[i] = unit;
            root["units"] = units;
        });
    };
}

// The file with one unit that cannot be configured, of these texts.
std::function<QByteArray(const QByteArray&)> otherUnit(const char* type, const char* firmware, const char* serial)
{
    return [=](const QByteArray& data) {
        return edited(data, [&](QJsonObject& root) {
            root["other_units"] = QJsonArray{QJsonObject{{"address", 9},
                                                         {"type", QString::fromUtf8(type)},
                                                         {"firmware", QString::fromUtf8(firmware)},
                                                         {"serial", QString::fromUtf8(serial)}}};
        });
    };
}

std::function<void(QJsonObject&)> setting(const char* name, const QJsonValue& value)
{
    return [=](QJsonObject& unit) {
        QJsonObject settings = unit["settings"].toObject();
        settings[name] = value;
        unit["settings"] = settings;
    };
}

class DamagedSiteFile : public CliTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedSiteFile, IsRefusedNamingThePlaceAndNothingIsSent)
{
    ASSERT_EQ(run({"backup", "site.json", "--to", "9"}).exit, exitOk);
    writeFile("site.json", GetParam().damage(readFile("site.json")));
    bus.clearEvents();

    const Run r = run({"restore", "site.json"});

    EXPECT_EQ(r.exit, exitUnitFailed);
    EXPECT_EQ(r.out, "");
    const QString prefix = QStringLiteral("kavor-cli: site.json: ") + GetParam().place;
    EXPECT_TRUE(r.err.startsWith(prefix)) << r.err.toStdString();
    EXPECT_TRUE(r.err.endsWith("; nic neodesláno\n")) << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 1);
    // Nothing of the file reaches the terminal as a control character.
    for (const QChar ch : r.err.chopped(1))
        EXPECT_FALSE(ch.category() == QChar::Other_Control) << r.err.toStdString();
    EXPECT_TRUE(bus.events().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cli, DamagedSiteFile,
    testing::Values(
        DamageCase{"CutShort", [](const QByteArray& d) { return d.left(d.size() / 2); }, "řádek "},
        DamageCase{"NewerVersion", [](const QByteArray& d) { return edited(d, [](QJsonObject& r) { r["version"] = 2; }); },
                   "version: verze 2 je novější, než tento program umí číst (1)"},
        DamageCase{"NotASiteFile", [](const QByteArray&) { return QByteArray("{\"units\": []}"); }, "format: "},
        DamageCase{"ByteOutOfRange", unitEdit(1, [](QJsonObject& u) { u["config"] = QJsonArray{300, 1}; }),
                   "units[1].config[0]: 300 není bajt (0 až 255)"},
        DamageCase{"TooFewBytes", unitEdit(1, [](QJsonObject& u) { u["config"] = QJsonArray{53}; }),
                   "units[1].config: VOQI 1.5.0 má 2 konfigurační bajty, ne 1"},
        DamageCase{"AddressOutOfRange", unitEdit(2, [](QJsonObject& u) { u["address"] = 256; }),
                   "units[2].address: 256 není adresa (0 až 255)"},
        DamageCase{"AddressTwice", unitEdit(3, [](QJsonObject& u) { u["address"] = 1; }),
                   "units[3].address: adresa 1 už je v units[0]"},
        DamageCase{"TypeThatCannotBeConfigured", unitEdit(0, [](QJsonObject& u) { u["type"] = "QIB "; }),
                   "units[0]: QIB 4.5.0 nelze konfigurovat"},
        DamageCase{"SettingOutOfRange", unitEdit(1, setting("time_limit_min", 95)),
                   "units[1].settings.time_limit_min: 95 není hodnota tohoto nastavení"},
        DamageCase{"SettingOfAnotherBand", unitEdit(3, setting("pin_code", false)),
                   "units[3].settings.pin_code: VOQA 4.1.0 toto nastavení nemá"},
        // Texts that no unit list can hold; a control character in one is
        // shown escaped, so the message stays one whole line.
        DamageCase{"FirmwareWithFourParts", unitEdit(0, [](QJsonObject& u) { u["firmware"] = "4.5.0.0"; }),
                   "units[0].firmware: „4.5.0.0“ není verze firmwaru"},
        DamageCase{"FirmwareWithALongMajor", unitEdit(0, [](QJsonObject& u) { u["firmware"] = "99999.0.0"; }),
                   "units[0].firmware: „99999.0.0“ není verze firmwaru"},
        DamageCase{"FirmwareWithALineBreak", unitEdit(0, [](QJsonObject& u) { u["firmware"] = "4.5.0\n"; }),
                   "units[0].firmware: „4.5.0\\u000a“ není verze firmwaru"},
        DamageCase{"TypeWithANul", unitEdit(0, [](QJsonObject& u) { u["type"] = QStringLiteral("VOQA") + QChar(0); }),
                   "units[0].type: „VOQA\\u0000“ není typ jednotky"},
        // Identity texts with what would reach a terminal raw: only the forms
        // a unit's row has are taken, and the message shows them escaped.
        DamageCase{"SerialThatClearsTheScreen", unitEdit(0, [](QJsonObject& u) { u["serial"] = "\u001b[2J\u0007"; }),
                   "units[0].serial: „\\u001b[2J\\u0007“ není sériové číslo typu VOQA"},
        DamageCase{"SerialWithAC1Control", unitEdit(1, [](QJsonObject& u) { u["serial"] = "\u009b2042007"; }),
                   "units[1].serial: „\\u009b2042007“ není sériové číslo typu VOQI"},
        DamageCase{"SerialOfAnotherType", unitEdit(0, [](QJsonObject& u) { u["serial"] = "20420077"; }),
                   "units[0].serial: „20420077“ není sériové číslo typu VOQA"},
        DamageCase{"FirmwareRevisionThatIsAControl", unitEdit(0, [](QJsonObject& u) { u["firmware"] = "4.5.\u001b"; }),
                   "units[0].firmware: „4.5.\\u001b“ není verze firmwaru"},
        DamageCase{"TypeWithAnEscape", unitEdit(2, [](QJsonObject& u) { u["type"] = "ZE\u001b[K"; }),
                   "units[2].type: „ZE\\u001b[K“ není typ jednotky"},
        DamageCase{"OtherUnitSerialThatRingsTheBell", otherUnit("QIB ", "1.1.0", "2240000\u0007"),
                   "other_units[0].serial: „2240000\\u0007“ není sériové číslo typu QIB"},
        DamageCase{"OtherUnitTypeWithAnEscape", otherUnit("\u001b]0", "1.1.0", "--------"),
                   "other_units[0].type: „\\u001b]0“ není typ jednotky"},
        DamageCase{"OtherUnitFirmwareWithALineBreak", otherUnit("QIB ", "1.1.\n", "22400009"),
                   "other_units[0].firmware: „1.1.\\u000a“ není verze firmwaru"},
        // What the file says of the installation beside the units.
        DamageCase{"MadeIsNoDate", [](const QByteArray& d) { return edited(d, [](QJsonObject& r) { r["made"] = "včera"; }); },
                   "made: „včera“ není datum a čas"},
        DamageCase{"PortIsNoText", [](const QByteArray& d) { return edited(d, [](QJsonObject& r) { r["port"] = 3; }); },
                   "port: není text"},
        DamageCase{"OtherUnitWithoutSerial",
                   [](const QByteArray& d) {
                       return edited(d, [](QJsonObject& r) {
                           r["other_units"] = QJsonArray{QJsonObject{{"address", 9}, {"type", "QIB"}, {"firmware", "1.1.0"}}};
                       });
                   },
                   "other_units[0].serial: chybí"},
        // Edited by hand in the settings only: the bytes say otherwise.
        DamageCase{"SettingDisagreesWithTheBytes", unitEdit(1, setting("time_limit_min", 90)),
                   "units[1].settings.time_limit_min: 90 nesouhlasí s konfiguračními bajty, podle nich je 50"}),
    caseName<DamageCase>);

// A FIFO would block the read for ever: anything but a regular file is
// refused, named, before it is opened.
TEST_F(CliTest, RestoreRefusesWhatIsNotARegularFile)
{
    ASSERT_EQ(::mkfifo("site.fifo", 0600), 0);
    for (const QStringList& args :
         {QStringList{"restore", "site.fifo"}, QStringList{"restore", "site.fifo", "--dry-run"}}) {
        const Run r = run(args);
        EXPECT_EQ(r.exit, exitUnitFailed);
        EXPECT_EQ(r.err, "kavor-cli: site.fifo: není obyčejný soubor, ale roura (FIFO); nic neodesláno\n");
    }
    EXPECT_TRUE(bus.events().empty());
}

// What a backup writes reads back as the same units, and every unit's
// settings are the bytes by name.
TEST_F(CliTest, BackupWritesWhatRestoreReads)
{
    ASSERT_EQ(run({"backup", "site.json", "--to", "9"}).exit, exitOk);
    const SiteFileContents site = loadSiteFile("site.json");
    ASSERT_EQ(site.error, "");
    ASSERT_EQ(site.units.size(), 4u);
    // What the installation report needs besides the units.
    EXPECT_EQ(site.installation.converter, "USB");
    EXPECT_EQ(site.installation.port, "COM3");
    EXPECT_LT(std::abs(site.installation.made.secsTo(QDateTime::currentDateTime())), 60);
    ASSERT_EQ(site.installation.otherUnits.size(), 2u);
    EXPECT_EQ(site.installation.otherUnits[0].row(), (UnitRow{"009", "QIB ", "1.1.0", "22400009"}));
    EXPECT_EQ(site.installation.otherUnits[1].address, 255);
    EXPECT_EQ(site.units[1].unit.row(), (UnitRow{"002", "VOQI", "1.5.0", "20420077"}));
    EXPECT_EQ(site.units[1].config, (std::vector<uint8_t>{53, 1}));
    EXPECT_EQ(site.units[2].config, std::vector<uint8_t>{0x4A});

    const QJsonObject root = QJsonDocument::fromJson(readFile("site.json")).object();
    EXPECT_EQ(root["version"].toInt(), siteFileVersion);
    const QJsonObject zelk = root["units"].toArray()[2].toObject()["settings"].toObject();
    EXPECT_EQ(zelk["modules"].toInt(), 2);
    EXPECT_TRUE(zelk["inverse_relay"].toBool());
    EXPECT_TRUE(zelk["signal_deactivates_buttons"].toBool());
    EXPECT_FALSE(zelk["unique_access"].toBool());
}

} // namespace

// A backup never replaces a file that is not a site file this version reads
// whole: it goes beside it, says why, and ends with status 1; what was there
// stays as it was.
TEST_F(CliTest, BackupGoesBesideWhatItCannotReadWhole)
{
    const struct {
        const char* name;
        std::function<void()> make;
        const char* why;
    } cases[] = {
        {"a newer version's",
         [] {
             writeFile("site.json",
                       "{\"format\": \"kavor-config-site\", \"version\": 2, \"units\": [], \"later\": {}}");
         },
         "version: verze 2 je novější, než tento program umí číst (1)"},
        {"a link to a text file",
         [] {
             writeFile("poznamky.txt", "cizí text\n");
             ASSERT_TRUE(QFile::link("poznamky.txt", "site.json"));
         },
         "není obyčejný soubor, ale odkaz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir here(QStringLiteral("."));
        for (const QString& name : here.entryList(QDir::Files | QDir::System))
            ASSERT_TRUE(here.remove(name));
        ASSERT_NO_FATAL_FAILURE(c.make());
        const QByteArray before = readFile("site.json");

        const Run r = run({"backup", "site.json", "--to", "9", "--port", "COM3"});
        EXPECT_EQ(r.exit, exitUnitFailed);
        const QStringList beside = here.entryList({"site-*.json"}, QDir::Files);
        ASSERT_EQ(beside.size(), 1) << r.err.toStdString();
        EXPECT_EQ(r.err,
                  QStringLiteral("kavor-cli: soubor site.json není záloha, kterou tato verze programu přečte celou "
                                 "(%1); záloha proto uložena vedle něj do %2, původní soubor ponechán\n")
                      .arg(QString::fromUtf8(c.why), "./" + beside[0]));
        EXPECT_TRUE(r.out.endsWith(QStringLiteral("záloha uložena do ./%1 (jednotek: 4)\n").arg(beside[0])))
            << r.out.toStdString();
        EXPECT_EQ(loadSiteFile(beside[0]).units.size(), 4u);
        EXPECT_EQ(readFile("site.json"), before);
    }
    EXPECT_EQ(QFileInfo(QStringLiteral("site.json")).symLinkTarget(), QFileInfo("poznamky.txt").absoluteFilePath());
}

// A unit whose identification holds control characters: the scan's table
// and the backup name it escaped, the backup leaves it out with a word, and
// the backup's own restore reads the file.
TEST_F(CliTest, AUnitWithControlCharactersIsPrintedEscapedAndLeftOutOfTheBackup)
{
    bus.port(3)->devices.push_back(SimDevice::unit(7,
                                                   "Q\x1b"
                                                   "B ",
                                                   0x11, 7, {}));
    const Run scan = run({"scan", "--to", "9", "--port", "COM3"});
    EXPECT_EQ(scan.exit, exitOk);
    EXPECT_TRUE(scan.out.contains(QStringLiteral("\n007     Q\\u001bB  1.1.0     00007\n"))) << scan.out.toStdString();
    EXPECT_FALSE(scan.out.contains(QChar(0x1b)));

    const Run backup = run({"backup", "site.json", "--to", "9", "--port", "COM3"});
    EXPECT_EQ(backup.exit, exitUnitFailed);
    EXPECT_EQ(backup.err, "kavor-cli: jednotka 007 (Q\\u001bB 1.1.0): identifikace jednotky obsahuje znaky, které "
                          "soubor zálohy nepřipouští, vynechána ze zálohy\n");
    EXPECT_FALSE(backup.out.contains(QChar(0x1b)));
    const SiteFileContents site = loadSiteFile("site.json");
    EXPECT_EQ(site.error, "");
    EXPECT_EQ(site.units.size(), 4u);
    ASSERT_EQ(site.installation.otherUnits.size(), 2u); // the QIB at 9 and the converter
    EXPECT_EQ(site.installation.otherUnits[0].address, 9);
    EXPECT_EQ(run({"restore", "site.json", "--dry-run", "--port", "COM3"}).exit, exitOk);
}

// A port name given on the command line is echoed escaped.
TEST_F(CliTest, APortNameIsEchoedEscaped)
{
    const Run r = run({"read", "1", "--port", "COM\x1b[2J"});
    EXPECT_EQ(r.exit, exitUsage);
    EXPECT_TRUE(r.err.startsWith("kavor-cli: --port: „COM\\u001b[2J“ není port")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QChar(0x1b)));
}
