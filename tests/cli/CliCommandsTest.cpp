#include "CliTestFixture.h"
#include "support/TrapFifo.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>
#include <ostream>
#include <string>

// Each command on the small installation: what it prints, on which stream,
// and its exit status. The unit list file is there as a scan saved it.

namespace {

struct CommandCase {
    const char* name;
    QStringList args;
    int exit;
    QString out;
    QString err;
    bool errStartsOnly = false; // the rest of err is converter detection's own account
};
void PrintTo(const CommandCase& c, std::ostream* os)
{
    *os << c.name;
}

class CliCommand : public CliTest, public testing::WithParamInterface<CommandCase> {};

TEST_P(CliCommand, PrintsAndEndsAsExpected)
{
    const CommandCase& c = GetParam();
    saveInstallationList();
    const Run r = run(c.args);
    EXPECT_EQ(r.exit, c.exit);
    EXPECT_EQ(r.out, c.out);
    if (c.errStartsOnly)
        EXPECT_TRUE(r.err.startsWith(c.err)) << r.err.toStdString();
    else
        EXPECT_EQ(r.err, c.err);
    // Whatever happened, the port is released.
    EXPECT_EQ(bus.openLines(), 0);
}

const QString scanTable = QStringLiteral("adresa  typ   firmware  sériové číslo\n"
                                         "001     VOQA  4.5.0     20301234\n"
                                         "002     VOQI  1.5.0     20420077\n"
                                         "003     ZELK  1.0.0     20500411\n"
                                         "004     VOQA  4.1.0     20301877\n"
                                         "009     QIB   1.1.0     22400009\n"
                                         "255     KZVO  2.1.0     31501502\n");

const QString backupReport = QStringLiteral("adresa  typ   firmware  sériové číslo  stav\n"
                                            "001     VOQA  4.5.0     20301234       zálohována\n"
                                            "002     VOQI  1.5.0     20420077       zálohována\n"
                                            "003     ZELK  1.0.0     20500411       zálohována\n"
                                            "004     VOQA  4.1.0     20301877       zálohována\n"
                                            "009     QIB   1.1.0     22400009       nelze konfigurovat\n"
                                            "255     KZVO  2.1.0     31501502       nelze konfigurovat\n"
                                            "záloha uložena do site.json (jednotek: 4)\n");

INSTANTIATE_TEST_SUITE_P(
    Cli, CliCommand,
    testing::Values(
        CommandCase{"Ports", {"ports"}, exitOk, "COM1   simulovaný port\nCOM3   simulovaný port\n", ""},
        // COM1 is probed first and is silent; the converter answers on COM3.
        CommandCase{"Detect", {"detect"}, exitOk, "převodník USB na portu COM3\n", ""},
        CommandCase{"DetectAsJson",
                    {"--json", "detect"},
                    exitOk,
                    "{\n    \"converter\": \"USB\",\n    \"port\": \"COM3\"\n}\n",
                    ""},
        CommandCase{"DetectOnAPortWithoutConverter",
                    {"detect", "--port", "COM1"},
                    exitNoPort,
                    "",
                    "kavor-cli: převodník nenalezen\n",
                    true},
        CommandCase{"Scan",
                    {"scan", "--to", "9", "--save"},
                    exitOk,
                    scanTable + "nalezeno jednotek: 6\nseznam jednotek uložen do Files/Jednotky.dat\n",
                    ""},
        // VOQI 1.5.0 keeps C1 = 53 (ban and time limit on, 5 tens of minutes)
        // and C2 = 1 (PIN on).
        CommandCase{"Read",
                    {"read", "2"},
                    exitOk,
                    "repeat_entry_ban=on\nban_time_limit=on\ntime_limit_min=50\nsingle_relay=off\n"
                    "idle_led_blink=off\nwiegand32=off\npin_code=on\n",
                    ""},
        // VOQA 4.1.0 has no PIN or WIEGAND 32.
        CommandCase{"ReadAsJson",
                    {"read", "4", "--json"},
                    exitOk,
                    "{\n    \"address\": 4,\n    \"config\": [\n        30\n    ],\n    \"firmware\": \"4.1.0\",\n"
                    "    \"serial\": \"20301877\",\n    \"settings\": {\n        \"alarm_sound\": false,\n"
                    "        \"button_input1\": false,\n        \"button_input2\": false,\n"
                    "        \"door_contact\": true,\n        \"idle_led_blink\": true,\n"
                    "        \"toggle_mode\": false\n    },\n    \"type\": \"VOQA\"\n}\n",
                    ""},
        CommandCase{"Write",
                    {"write", "2", "time_limit_min=70", "single_relay=on"},
                    exitOk,
                    "repeat_entry_ban=on\nban_time_limit=on\ntime_limit_min=70\nsingle_relay=on\n"
                    "idle_led_blink=off\nwiegand32=off\npin_code=on\n",
                    ""},
        CommandCase{"Backup", {"backup", "site.json", "--to", "9"}, exitOk, backupReport, ""},
        CommandCase{"BackupFromTheList", {"backup", "site.json", "--from-list"}, exitOk, backupReport, ""},
        // Without --to the window's highest address applies, and the
        // backup says so.
        CommandCase{"BackupOfTheStoredRange",
                    {"backup", "site.json"},
                    exitOk,
                    "adresa  typ   firmware  sériové číslo  stav\n"
                    "001     VOQA  4.5.0     20301234       zálohována\n"
                    "255     KZVO  2.1.0     31501502       nelze konfigurovat\n"
                    "záloha uložena do site.json (jednotek: 1)\n"
                    "prohledány adresy 0 až 1 a 255 (nejvyšší adresa z nastavení okna); jiný rozsah: --to N, "
                    "jednotky ze seznamu: --from-list\n",
                    ""},
        // Without --to the window's highest address applies (1 when none
        // is stored), and the scan says so apart from its table.
        CommandCase{"ScanOfTheStoredRange",
                    {"scan"},
                    exitOk,
                    "adresa  typ   firmware  sériové číslo\n"
                    "001     VOQA  4.5.0     20301234\n"
                    "255     KZVO  2.1.0     31501502\n"
                    "nalezeno jednotek: 2\n",
                    "kavor-cli: prohledány adresy 0 až 1 a 255 (nejvyšší adresa z nastavení okna); jiný rozsah: "
                    "--to N\n"},
        // A unit the list does not know is asked what it is; here nothing
        // answers.
        CommandCase{"UnitNotInTheList",
                    {"read", "7"},
                    exitUnitFailed,
                    "",
                    "kavor-cli: jednotka 007: neodpovídá, nic nepřečteno\n"},
        CommandCase{"UnitThatCannotBeConfigured",
                    {"write", "9", "door_contact=on"},
                    exitUnitFailed,
                    "",
                    "kavor-cli: jednotka 009 (QIB 1.1.0): tuto jednotku nelze konfigurovat\n"},
        CommandCase{"PortThatCannotBeOpened",
                    {"--port", "COM7", "scan"},
                    exitNoPort,
                    "",
                    "kavor-cli: chyba otevření sériového portu: port COM7: zařízení nebylo nalezeno "
                    "(podrobnosti: no such port)\n"},
        CommandCase{"UsageError",
                    {"read", "256"},
                    exitUsage,
                    "",
                    "kavor-cli: „256“ není adresa jednotky (0 až 255)\nkavor-cli --help vypíše nápovědu\n"},
        CommandCase{"OptionOfAnotherCommand",
                    {"read", "1", "--dry-run"},
                    exitUsage,
                    "",
                    "kavor-cli: volbu --dry-run příkaz read nezná\nkavor-cli --help vypíše nápovědu\n"},
        // Options may stand before the command; one that two other commands
        // share is still refused by a third.
        CommandCase{"OptionOfOtherCommandsBeforeTheCommand",
                    {"--to", "5", "restore", "site.json"},
                    exitUsage,
                    "",
                    "kavor-cli: volbu --to příkaz restore nezná\nkavor-cli --help vypíše nápovědu\n"},
        CommandCase{"OptionsThatDoNotGoTogether",
                    {"backup", "site.json", "--to", "5", "--from-list"},
                    exitUsage,
                    "",
                    "kavor-cli: volby --to a --from-list nejdou dohromady\nkavor-cli --help vypíše nápovědu\n"},
        CommandCase{"UnknownOption",
                    {"scan", "--fast"},
                    exitUsage,
                    "",
                    "kavor-cli: neznámá volba „--fast“\nkavor-cli --help vypíše nápovědu\n"},
        // A negative address looks like an option: it is named as typed.
        CommandCase{"NegativeAddress",
                    {"read", "-1"},
                    exitUsage,
                    "",
                    "kavor-cli: neznámá volba „-1“\nkavor-cli --help vypíše nápovědu\n"},
        CommandCase{"UnknownOptionWithAValue",
                    {"scan", "--fast=yes"},
                    exitUsage,
                    "",
                    "kavor-cli: neznámá volba „--fast“\nkavor-cli --help vypíše nápovědu\n"}),
    caseName<CommandCase>);

// Each command reads its own arguments and options; whatever it refuses
// is refused before anything touches the bus.
TEST_F(CliTest, UsageErrorsOfEachCommand)
{
    const std::vector<std::pair<QStringList, QString>> cases = {
        {{}, "chybí příkaz"},
        {{"erase"}, "neznámý příkaz „erase“"},
        {{"scan", "extra"}, "příkaz scan nebere argumenty"},
        {{"ports", "--save"}, "volbu --save příkaz ports nezná"},
        {{"scan", "--to", "250"}, "--to: nejvyšší adresa musí být 1 až 249, ne „250“"},
        {{"backup", "site.json", "--to", "0"}, "--to: nejvyšší adresa musí být 1 až 249, ne „0“"},
        {{"--baud", "9600", "detect"}, "--baud: rychlost musí být 2400 nebo 19200, ne „9600“"},
        {{"restore", "site.json", "--port", "COM0"},
         "--port: „COM0“ není port COM1 až COM255 ani rfc2217://POČÍTAČ:PORT"},
        {{"read"}, "chybí adresa jednotky"},
        {{"read", "1", "2"}, "příkaz read bere jen adresu"},
        {{"write", "2"}, "chybí nastavení název=hodnota"},
        {{"write", "2", "=on"}, "„=on“ není nastavení název=hodnota"},
        {{"backup"}, "příkaz backup bere právě jeden soubor"},
        {{"restore", "a.json", "b.json"}, "příkaz restore bere právě jeden soubor"},
        // An option given twice, with the same value or not, before or
        // after the command's name.
        {{"scan", "--save", "--save"}, "volba --save je zadána vícekrát"},
        {{"--port", "COM1", "detect", "--port", "COM3"}, "volba --port je zadána vícekrát"},
        {{"--sim", "ports", "-sim"}, "volba --sim je zadána vícekrát"},
    };
    saveInstallationList();
    for (const auto& [args, error] : cases) {
        const Run r = run(args);
        EXPECT_EQ(r.exit, exitUsage) << args.join(' ').toStdString();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "kavor-cli: " + error + "\nkavor-cli --help vypíše nápovědu\n")
            << args.join(' ').toStdString();
    }
    EXPECT_TRUE(bus.events().empty());
}

// The help text is put together from each command's name, arguments, own
// options and summary, and from the options every command takes.
TEST_F(CliTest, HelpListsEveryCommandWithItsOptions)
{
    for (const char* help : {"--help", "-h"}) {
        const Run r = run({"scan", help});
        EXPECT_EQ(r.exit, exitOk);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out,
                  "Použití: kavor-cli [volby] PŘÍKAZ [argumenty]\n"
                  "\n"
                  "Příkazy:\n"
                  "  ports                       nabízené porty COM a zařízení za nimi\n"
                  "  detect                      nalezený převodník (RS232 nebo USB) a jeho port\n"
                  "  scan [--to N] [--save] [--quick]\n"
                  "                              vyhledání jednotek na adresách 0 až N a 255;\n"
                  "                              --quick rychlé vyhledání (krátké čekání, sporné adresy znovu);\n"
                  "                              --save uloží seznam jednotek (Files/Jednotky.dat)\n"
                  "  read ADRESA                 konfigurace jednotky, po řádcích název=hodnota\n"
                  "  write ADRESA název=hodnota… změní nastavení jednotky, zapíše je a ověří zpětným čtením\n"
                  "  backup SOUBOR [--to N] [--from-list] [--quick]\n"
                  "                              záloha konfigurace všech jednotek vyhledávání (nebo seznamu\n"
                  "                              jednotek) do souboru JSON\n"
                  "  restore SOUBOR [--dry-run]  zapíše zálohu zpět do jednotek stejného typu a pásma firmwaru;\n"
                  "                              --dry-run jen vypíše požadavky a nic neodešle\n"
                  "\n"
                  "Volby:\n"
                  "  --port COMn    port převodníku COM1 až COM255 (bez hledání převodníku);\n"
                  "                 síťový převodník (RFC 2217) jako rfc2217://POČÍTAČ:PORT\n"
                  "  --baud RYCHLOST  2400 nebo 19200 (jinak rychlost uložená oknem v Files/_config.ini)\n"
                  "  --json         výstup ve formátu JSON\n"
                  "  --sim          simulovaná instalace ukázky místo skutečných portů\n"
                  "  --trace        komunikace na sběrnici na standardní chybový výstup, jako ji\n"
                  "                 ukazuje okno „Záznam komunikace“\n"
                  "  -h, --help     tato nápověda\n"
                  "  --version      verze programu\n"
                  "\n"
                  "Návratový kód: 0 úspěch, 1 jednotka selhala nebo byla odmítnuta, 2 chybné použití,\n"
                  "3 port nelze otevřít nebo převodník nenalezen, 130 přerušeno klávesami Ctrl+C.\n");
    }
}

// With --json a run that fails prints one JSON object too: what the
// command would print, if anything, with the complaints of standard error
// as "error" and the exit status as "status".
TEST_F(CliTest, JsonErrorsCarryTheMessageAndTheStatus)
{
    struct Case {
        QStringList args;
        int exit;
        QString error;
        QJsonObject alsoHolds;
    };
    const std::vector<Case> cases = {
        {{"--json", "read", "256"}, exitUsage, "„256“ není adresa jednotky (0 až 255)", {}},
        {{"scan", "--fast", "--json"}, exitUsage, "neznámá volba „--fast“", {}},
        {{"--json", "scan", "--save", "--save"}, exitUsage, "volba --save je zadána vícekrát", {}},
        {{"--json", "--port", "COM7", "scan"},
         exitNoPort,
         "chyba otevření sériového portu: port COM7: zařízení nebylo nalezeno (podrobnosti: no such port)",
         {}},
        {{"--json", "read", "7"}, exitUnitFailed, "jednotka 007: neodpovídá, nic nepřečteno", {}},
        {{"--json", "detect", "--port", "COM1"},
         exitNoPort,
         "převodník nenalezen\n  Zkoušené porty:\n  COM1 (simulovaný port): bez odpovědi",
         {{"converter", "none"}, {"port", QJsonValue()}}},
    };
    saveInstallationList();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Run r = run(c.args);
        EXPECT_EQ(r.exit, c.exit);
        QJsonParseError parsed;
        const QJsonObject object = QJsonDocument::fromJson(r.out.toUtf8(), &parsed).object();
        ASSERT_EQ(parsed.error, QJsonParseError::NoError) << r.out.toStdString();
        QJsonObject expected = c.alsoHolds;
        expected.insert("error", c.error);
        expected.insert("status", c.exit);
        EXPECT_EQ(object, expected) << r.out.toStdString();
        // Standard error says the same in words.
        EXPECT_TRUE(r.err.startsWith("kavor-cli: " + c.error.section('\n', 0, 0) + "\n")) << r.err.toStdString();
    }
    // A run that succeeds has no error in its object.
    const Run ok = run({"--json", "ports"});
    EXPECT_EQ(ok.exit, exitOk);
    EXPECT_FALSE(QJsonDocument::fromJson(ok.out.toUtf8()).object().contains("error")) << ok.out.toStdString();
}

TEST_F(CliTest, ScanReplacesTheUnitListOnlyWithSave)
{
    ASSERT_EQ(run({"scan", "--to", "9"}).exit, exitOk);
    EXPECT_FALSE(QFile::exists(unitsFilePath()));

    ASSERT_EQ(run({"scan", "--to", "9", "--save"}).exit, exitOk);
    const LoadedUnitList list = loadUnitList(unitsFilePath());
    EXPECT_EQ(list.status, LoadStatus::Loaded);
    EXPECT_TRUE(list.rows == installationRows());
}

// Without --to the scan goes as far as the window's stored highest address,
// at the window's stored speed.
TEST_F(CliTest, ScanTakesTheWindowsStoredAddressAndSpeed)
{
    ASSERT_TRUE(QDir().mkpath("Files"));
    QFile ini("Files/_config.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Radio]\nBaud=19200\n\n[UpDown]\nAdr=2\n");
    ini.close();

    const Run r = run({"scan", "--port", "COM3"});
    ASSERT_EQ(r.exit, exitOk);
    // Both the settings file read and the range taken from it are said.
    EXPECT_EQ(r.err, "kavor-cli: nastavení z " + QDir::toNativeSeparators(QFileInfo(ini).absoluteFilePath())
                         + "\nkavor-cli: prohledány adresy 0 až 2 a 255 (nejvyšší adresa z nastavení okna); "
                           "jiný rozsah: --to N\n");
    std::vector<int> polled;
    for (const SimBus::Event& e : bus.events()) {
        if (e.kind == SimBus::Event::Kind::Byte && e.parity == Parity::Mark
            && (polled.empty() || polled.back() != e.byte))
            polled.push_back(e.byte);
        if (e.kind == SimBus::Event::Kind::Configure) {
            EXPECT_EQ(e.baud, 19200);
        }
    }
    EXPECT_EQ(polled, (std::vector<int>{0, 1, 2, 255}));

    // With the port, the speed and the range given, the file is not read
    // and nothing is said.
    EXPECT_EQ(run({"scan", "--port", "COM3", "--baud", "2400", "--to", "2"}).err, "");
}

} // namespace

// What others can put in the unit list's place in a shared folder: every
// command that reads the list refuses it at once with its path (a FIFO is
// not waited on, /dev/zero and a huge file are not read), and nothing is
// sent to a unit on the strength of it.
TEST_F(CliTest, AUnitListThatIsNoListIsRefusedAtOnce)
{
    const struct {
        const char* name;
        const char* what;
    } planted[] = {
        {"FIFO", "není obyčejný soubor, ale roura (FIFO)"},
        {"link to /dev/zero", "není obyčejný soubor, ale odkaz"},
        {"300 MB", "soubor je větší než 256 KiB"},
    };
    const struct {
        QStringList arguments;
        int exit;
        bool says; // whether it names the list and what is wrong with it
    } commands[] = {
        {{"read", "1", "--port", "COM3"}, exitUnitFailed, true},
        {{"write", "1", "door_contact=on", "--port", "COM3"}, exitUnitFailed, true},
        {{"backup", "site.json", "--from-list", "--port", "COM3"}, exitUnitFailed, true},
        {{"scan", "--quick", "--to", "4", "--port", "COM3"}, exitOk, true},
        {{"complete", "addresses"}, exitOk, false},
        {{"complete", "settings", "1"}, exitOk, true}, // said on standard error, which the completion drops
    };
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("Files")));
    const QString list = unitsFilePath();
    for (const auto& p : planted) {
        SCOPED_TRACE(p.name);
        std::optional<TrapFifo> trap;
        if (p.name == std::string("FIFO")) {
            trap.emplace(list, encodeUnitList(installationRows()));
            ASSERT_TRUE(trap->made());
        } else if (p.name == std::string("link to /dev/zero")) {
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), list));
        } else {
            QFile f(list);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_TRUE(f.resize(300 * 1024 * 1024));
        }
        for (const auto& c : commands) {
            SCOPED_TRACE(c.arguments.join(' ').toStdString());
            bus.clearEvents();
            const Run r = run(c.arguments);
            EXPECT_EQ(r.exit, c.exit) << r.err.toStdString();
            EXPECT_EQ(r.err.contains(QStringLiteral("%1: %2").arg(list, QString::fromUtf8(p.what))), c.says)
                << r.err.toStdString();
            if (c.exit != exitOk) {
                EXPECT_TRUE(requestsTo(1).empty());
            }
        }
        if (trap) {
            EXPECT_FALSE(trap->baited());
            EXPECT_TRUE(trap->stillAFifo());
        }
        trap.reset();
        ASSERT_TRUE(QFile::remove(list));
    }
}
