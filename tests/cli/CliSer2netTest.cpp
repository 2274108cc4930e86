#include "CliTestFixture.h"
#include "bus/PortRouter.h"
#include "bus/PosixSerial.h"
#include "cli/CliDispatcher.h"
#include "sim/PtySimulator.h"
#include "sim/Ser2net.h"
#include "site/SiteFile.h"
#include "support/AppFixture.h"
#include "support/DelayingRelay.h"
#include "support/SiteUnits.h"
#include "units/UnitListFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sstream>

// kavor-cli through a network converter: a real ser2net on 127.0.0.1 in
// front of the pty bus simulator, named with --port rfc2217://127.0.0.1:PORT.
// The system's own ports are none, so nothing else can answer.

namespace {

TEST(CliSer2net, DetectScanReadAndWriteThroughANetworkConverter)
{
    TempWorkDir work;
    PtySimulator sim({
        SimDevice::converter("KZV ", 12),
        SimDevice::unit(0, "VOQ ", 0x45, 5, {0xFF}),
        SimDevice::unit(1, "OXF ", 0x12, 65, {4, 144, 6}),
    });
    Ser2net server(sim.slavePath());
    PosixPortSystem local([](const std::string&) { return std::string(); }, [] { return std::string(); });
    PortRouter ports(local);
    const QString port = QString::fromStdString(server.portName());

    auto run = [&](QStringList args, QString& out) {
        args << QStringLiteral("--port") << port << QStringLiteral("--baud") << QStringLiteral("19200");
        const CliRun r = runCliOn(ports, args);
        out = r.out;
        EXPECT_EQ(r.err, "");
        return r.exit;
    };

    QString out;
    ASSERT_EQ(run({"detect"}, out), exitOk);
    EXPECT_EQ(out, "převodník USB na portu " + port + "\n");

    ASSERT_EQ(run({"scan", "--to", "1", "--save"}, out), exitOk);
    EXPECT_EQ(out, "adresa  typ   firmware  sériové číslo\n"
                   "000     VOQA  4.5.0     20300005\n"
                   "001     OXF   1.2.0     46600065\n"
                   "255     KZVO  2.1.0     31500012\n"
                   "nalezeno jednotek: 3\n"
                   "seznam jednotek uložen do Files/Jednotky.dat\n");

    ASSERT_EQ(run({"read", "0"}, out), exitOk);
    EXPECT_EQ(out, "door_contact=off\nbutton_input1=off\nbutton_input2=off\ntoggle_mode=off\nalarm_sound=off\n"
                   "idle_led_blink=off\nwiegand32=off\npin_code=off\n");

    ASSERT_EQ(run({"write", "1", "brightness=6", "display_time_s=3"}, out), exitOk);
    EXPECT_EQ(out, "brightness=6\ndisplay_time_s=3\n");
    ASSERT_EQ(run({"read", "1"}, out), exitOk);
    EXPECT_EQ(out, "brightness=6\ndisplay_time_s=3\n");
    // Without --port, detection finds the converter the window lists.
    QFile ini("Files/_config.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[SitovePrevodniky]\n1=\"" + port.toUtf8() + "\"\n");
    ini.close();
    const CliRun r = runCliOn(ports, {"detect", "--baud", "19200"});
    ASSERT_EQ(r.exit, exitOk) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(), "převodník USB na portu " + server.portName() + "\n");
}

// A network converter that is not there: the port report says the
// connection was refused, and the status is that of a port that cannot be
// opened.
TEST(CliSer2net, SaysWhyTheConnectionFailed)
{
    TempWorkDir work;
    std::string name;
    {
        PtySimulator sim;
        Ser2net server(sim.slavePath());
        name = server.portName();
    }
    PosixPortSystem local([](const std::string&) { return std::string(); }, [] { return std::string(); });
    PortRouter ports(local);
    const CliRun detect = runCliOn(ports, {"detect", "--port", QString::fromStdString(name)});
    EXPECT_EQ(detect.exit, exitNoPort);
    EXPECT_NE(detect.err.toStdString().find("\n  " + name + ": nelze otevřít – síťový převodník odmítl spojení"),
              std::string::npos)
        << detect.err.toStdString();
    // Each line of detection's account names the port at most once.
    for (const QString& line : detect.err.split('\n'))
        EXPECT_LE(line.count(QString::fromStdString(name)), 1) << line.toStdString();

    // A command that opens the port names it once.
    const CliRun scan = runCliOn(ports, {"scan", "--port", QString::fromStdString(name)});
    EXPECT_EQ(scan.exit, exitNoPort);
    const std::string err = scan.err.toStdString();
    EXPECT_EQ(
        err.rfind("kavor-cli: chyba otevření sériového portu: port " + name + ": síťový převodník odmítl spojení", 0),
        0u)
        << err;
    EXPECT_EQ(err.find(name), err.rfind(name)) << err;
}

} // namespace

namespace {

// A late reply through a real ser2net: the network line starts every
// exchange on a clean line too, so unit 1's late identification is never
// taken for unit 2's, and nothing is written to unit 2.
TEST(CliSer2net, ALateReplyIsNeverTakenForTheNextUnits)
{
    TempWorkDir work;
    SimDevice late = SimDevice::unit(1, "VOQ ", 0x45, 1234, {0xDE});
    late.identFault = SimFault::late(1300);
    PtySimulator sim({late, SimDevice::unit(2, "VQI ", 0x15, 20077, {53, 1})});
    Ser2net server(sim.slavePath());
    PosixPortSystem local([](const std::string&) { return std::string(); }, [] { return std::string(); });
    PortRouter ports(local);
    ASSERT_TRUE(saveSiteFile(QStringLiteral("site.json"), {siteUnit(1, "VOQA", "4.5.0", "20301234", {0x51}),
                                                           siteUnit(2, "VOQA", "4.5.0", "20309999", {0x51})}));
    const CliRun r = runCliOn(
        ports, {"restore", "site.json", "--port", QString::fromStdString(server.portName()), "--baud", "19200"});
    EXPECT_EQ(r.exit, exitUnitFailed) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("jednotka 002 (VOQA 4.5.0): na adrese je teď VOQI 1.5.0, neobnovena")))
        << r.err.toStdString();
    const std::vector<PtySimulator::Arrival> bytes = sim.received();
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        EXPECT_FALSE(bytes[i].byte == 2 && bytes[i + 1].byte == 20) << "a write went to unit 2";
}

// Units whose identification comes 1.3 s late, through a real ser2net in
// front of a wire paced at both speeds: the late reply comes alone while the
// next address is asked, and no restore writes it, no scan lists it.
TEST(CliSer2net, LateUnitsAreNeverWrittenOrListedAtAnotherAddress)
{
    for (const char* baud : {"2400", "19200"}) {
        SCOPED_TRACE(baud);
        TempWorkDir work;
        SimDevice voqa = SimDevice::unit(1, "VOQ ", 0x45, 1234, {0xDE});
        SimDevice voqi = SimDevice::unit(2, "VQI ", 0x15, 20077, {53, 1});
        voqa.identFault = voqi.identFault = SimFault::late(1300);
        PtySimulator sim({SimDevice::converter("KZV ", 12), voqa, voqi});
        sim.setWirePacing(true);
        Ser2net server(sim.slavePath());
        PosixPortSystem local([](const std::string&) { return std::string(); }, [] { return std::string(); });
        PortRouter ports(local);
        auto run = [&](QStringList args, QString& out, QString& err) {
            args << QStringLiteral("--port") << QString::fromStdString(server.portName()) << QStringLiteral("--baud")
                 << QLatin1String(baud);
            const CliRun r = runCliOn(ports, args);
            out = r.out;
            err = r.err;
            return r.exit;
        };
        ASSERT_TRUE(saveSiteFile(QStringLiteral("site.json"), {siteUnit(1, "VOQA", "4.5.0", "20301234", {0x51}),
                                                               siteUnit(2, "VOQA", "4.5.0", "20309999", {0x51})}));
        QString out;
        QString err;
        EXPECT_NE(run({"restore", "site.json"}, out, err), exitOk) << err.toStdString();
        // The address byte 2, then the write command 20: never.
        const std::vector<PtySimulator::Arrival> bytes = sim.received();
        for (size_t i = 0; i + 1 < bytes.size(); ++i)
            EXPECT_FALSE(bytes[i].byte == 2 && bytes[i + 1].byte == 20) << "a write went to address 2";

        EXPECT_NE(run({"scan", "--to", "3"}, out, err), exitOk) << out.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("VOQA"))) << out.toStdString();
    }
}

// A network converter behind a slow link, 40 ms each way, in front of a
// unit whose identification comes 1.3 s late: its reply comes whenever it
// comes, also while the line waits for the server's answer to PURGE-DATA,
// and every byte of it is counted. The scan ends with status 1 and keeps
// the saved list.
TEST(CliSer2net, ALateUnitBehindASlowLinkIsHeardAndTheListKept)
{
    for (const char* baud : {"2400", "19200"}) {
        SCOPED_TRACE(baud);
        TempWorkDir work;
        SimDevice late = SimDevice::unit(1, "VOQ ", 0x45, 1234, {0xDE});
        late.identFault = SimFault::late(1300);
        PtySimulator sim({late, SimDevice::unit(3, "VQI ", 0x15, 20077, {53, 1})});
        sim.setWirePacing(true);
        Ser2net server(sim.slavePath());
        DelayingRelay link(server.port(), 40);
        PosixPortSystem local([](const std::string&) { return std::string(); }, [] { return std::string(); });
        PortRouter ports(local);
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("Files")));
        ASSERT_TRUE(saveUnitList(unitsFilePath(), {{"001", "VOQA", "4.5.0", "20301234"}}));
        QFile file(unitsFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        const CliRun r = runCliOn(ports, {"scan", "--to", "2", "--save", "--port",
                                          QString::fromStdString(link.portName()), "--baud", QLatin1String(baud)});
        EXPECT_EQ(r.exit, exitUnitFailed) << r.out.toStdString() << r.err.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("VOQA"))) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("krátce předtím dotazované adresy"))) << r.err.toStdString();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
    }
}

// Noise with the replies, through a real ser2net (which passes on bytes as
// they come, in pieces of its own): the scan keeps the saved list.
TEST(CliSer2net, NoiseWithEveryReplyKeepsTheSavedList)
{
    struct Case {
        const char* name;
        SimFault::Kind kind;
        const char* baud;
    };
    for (const Case& c : {Case{"every reply twice at 2400 Bd", SimFault::Kind::Doubled, "2400"},
                          Case{"stray bytes after every reply at 19200 Bd", SimFault::Kind::Trailing, "19200"},
                          Case{"a copy 60 ms later at 19200 Bd", SimFault::Kind::Copied, "19200"}}) {
        SCOPED_TRACE(c.name);
        TempWorkDir work;
        SimDevice unit = SimDevice::unit(1, "VOQ ", 0x45, 1234);
        SimFault fault = SimFault::of(c.kind);
        fault.delayMs = 60;
        unit.setFault(fault);
        PtySimulator sim({SimDevice::converter("KZV ", 12), unit});
        sim.setWirePacing(true);
        Ser2net server(sim.slavePath());
        PosixPortSystem local([](const std::string&) { return std::string(); }, [] { return std::string(); });
        PortRouter ports(local);
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("Files")));
        ASSERT_TRUE(saveUnitList(unitsFilePath(), {{"005", "VOQA", "4.5.0", "20300005"}}));
        QFile file(unitsFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        const CliRun r = runCliOn(ports, {"scan", "--to", "2", "--save", "--port",
                                          QString::fromStdString(server.portName()), "--baud", QLatin1String(c.baud)});
        EXPECT_NE(r.exit, exitOk) << r.out.toStdString();
        // No unit where there is none.
        EXPECT_FALSE(r.out.contains(QStringLiteral("\n000 ")) || r.out.contains(QStringLiteral("\n002 ")))
            << r.out.toStdString();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
    }
}

// The quick scan through a real ser2net in front of a paced wire, at both
// speeds, beside the exact scan of the same bus: units whose first byte
// comes after 150 and 600 ms, and one of them named by the saved list. Both
// list the same units and save the same list; the quick one says the wait
// it learned and what it asked again.
TEST(CliSer2net, TheQuickScanListsAndSavesWhatTheExactScanDoes)
{
    for (const char* baud : {"2400", "19200"}) {
        SCOPED_TRACE(baud);
        TempWorkDir work;
        SimDevice fast = SimDevice::unit(1, "VOQ ", 0x45, 1234, {0xDE});
        SimDevice slow = SimDevice::unit(4, "VQI ", 0x15, 20077, {53, 1});
        slow.setFault(SimFault::late(150));
        SimDevice slower = SimDevice::unit(7, "ZLK ", 0x10, 411, {0x4A, 0});
        slower.setFault(SimFault::late(600));
        PtySimulator sim({SimDevice::converter("KZV ", 12), fast, slow, slower});
        sim.setWirePacing(true);
        Ser2net server(sim.slavePath());
        PosixPortSystem local([](const std::string&) { return std::string(); }, [] { return std::string(); });
        PortRouter ports(local);
        auto run = [&](QStringList args, QString& out, QString& err) {
            args << QStringLiteral("--port") << QString::fromStdString(server.portName()) << QStringLiteral("--baud")
                 << QLatin1String(baud);
            const CliRun r = runCliOn(ports, args);
            out = r.out;
            err = r.err;
            return r.exit;
        };
        auto savedList = [] {
            QFile file(QStringLiteral("Files/Jednotky.dat"));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QString exactOut;
        QString quickOut;
        QString err;
        ASSERT_EQ(run({"scan", "--to", "9", "--save"}, exactOut, err), exitOk) << err.toStdString();
        const QByteArray exactList = savedList();
        ASSERT_FALSE(exactList.isEmpty());
        ASSERT_TRUE(QFile::remove(QStringLiteral("Files/Jednotky.dat")));
        ASSERT_EQ(run({"scan", "--quick", "--to", "9", "--save"}, quickOut, err), exitOk) << err.toStdString();
        EXPECT_EQ(quickOut, exactOut);
        EXPECT_EQ(savedList(), exactList);
        EXPECT_TRUE(err.contains(QStringLiteral("rychlé vyhledávání: čekání na odpověď"))) << err.toStdString();
        for (const char* unit : {"VOQA", "VOQI", "ZELK"})
            EXPECT_TRUE(quickOut.contains(QLatin1String(unit))) << quickOut.toStdString();

        // The saved list now names the slow units: asked again, found again,
        // also when the quick scan runs before a backup.
        QString backupOut;
        EXPECT_EQ(run({"backup", "site.json", "--quick", "--to", "9"}, backupOut, err), exitOk) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("dotázáno adres"))) << err.toStdString();
        EXPECT_EQ(backupOut.count(QStringLiteral("zálohována")), 3) << backupOut.toStdString();
    }
}

} // namespace
