#include "CliTestFixture.h"
#include "bus/PosixSerial.h"
#include "cli/CliDispatcher.h"
#include "sim/PtySimulator.h"
#include "site/SiteFile.h"
#include "support/AppFixture.h"
#include "support/SiteUnits.h"
#include "units/UnitListFile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sstream>

// kavor-cli end to end through the real termios line: the program's port
// list offers COM1, which is the slave of a pty with the simulated bus on
// its master. Every unit the scan polls answers, so no step waits out a
// time-out.

namespace {

TEST(CliPty, DetectScanAndWriteThroughTheRealLine)
{
    TempWorkDir work;
    PtySimulator sim({
        SimDevice::converter("BYX ", 12),
        SimDevice::unit(0, "VOQ ", 0x45, 5, {0xFF}),
        SimDevice::unit(1, "OXF ", 0x12, 65, {4, 144, 6}),
    });
    PosixPortSystem ports([&](const std::string& name) { return name == "COM1" ? sim.slavePath() : std::string(); },
                          [] { return std::string("COM1"); });

    auto run = [&](const QStringList& args, QString& out) {
        const CliRun r = runCliOn(ports, args);
        out = r.out;
        EXPECT_EQ(r.err, "");
        return r.exit;
    };

    QString out;
    ASSERT_EQ(run({"detect", "--baud", "19200"}, out), exitOk);
    EXPECT_EQ(out, "převodník RS232 na portu COM1\n");

    ASSERT_EQ(run({"scan", "--to", "1", "--save", "--baud", "19200"}, out), exitOk);
    EXPECT_EQ(out, "adresa  typ   firmware  sériové číslo\n"
                   "000     VOQA  4.5.0     20300005\n"
                   "001     OXF   1.2.0     46600065\n"
                   "255     BYX   2.1.0     30100012\n"
                   "nalezeno jednotek: 3\n"
                   "seznam jednotek uložen do Files/Jednotky.dat\n");

    const size_t before = sim.received().size();
    ASSERT_EQ(run({"write", "1", "brightness=6", "display_time_s=3", "--port", "COM1", "--baud", "19200"}, out),
              exitOk);
    EXPECT_EQ(out, "brightness=6\ndisplay_time_s=3\n");
    // Identification three times, serial number, read, write, read back:
    // with the address byte before each request.
    std::vector<uint8_t> sent;
    for (size_t i = before; i < sim.received().size(); ++i)
        sent.push_back(sim.received()[i].byte);
    const std::vector<uint8_t> identification = {1, 5, 29, 0, 0, 0, 0, 0, 227};
    std::vector<uint8_t> expected;
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), identification.begin(), identification.end());
    expected.insert(expected.end(), {1, 9, 1, 21, 1, 20, 51, 51, 1, 144, 6, 3, 1, 21});
    EXPECT_EQ(sent, expected);
    // One request for each detection (the scan, without --port, detects
    // too), four for each of the three units scanned, seven for the write.
    EXPECT_EQ(sim.requestsAnswered(), 2 + 12 + 7);
}

// read and write need no saved unit list: a unit the list does not know is
// identified at its address and configured by what it says it is. A unit
// that the list names as another type is refused, and a change the unit
// does not have is refused before anything is written.
TEST(CliPty, ReadAndWriteAskTheUnitWhenTheListDoesNotKnowIt)
{
    TempWorkDir work;
    PtySimulator sim({SimDevice::converter("BYX ", 12), SimDevice::unit(1, "OXF ", 0x12, 65, {4, 144, 6})});
    PosixPortSystem ports([&](const std::string& name) { return name == "COM1" ? sim.slavePath() : std::string(); },
                          [] { return std::string("COM1"); });
    struct Result {
        int exit;
        QString out;
        QString err;
    };
    auto run = [&](QStringList args) {
        args << "--port"
             << "COM1"
             << "--baud"
             << "19200";
        const CliRun r = runCliOn(ports, args);
        return Result{r.exit, r.out, r.err};
    };

    ASSERT_FALSE(QFile::exists("Files/Jednotky.dat"));
    Result r = run({"read", "1"});
    EXPECT_EQ(r.exit, exitOk) << r.err.toStdString();
    EXPECT_EQ(r.out, "brightness=3\ndisplay_time_s=3\n");

    // Identification three times and serial number, then nothing more.
    int answered = sim.requestsAnswered();
    r = run({"write", "1", "door_contact=on"});
    EXPECT_EQ(r.exit, exitUnitFailed);
    EXPECT_EQ(sim.requestsAnswered(), answered + 4);
    EXPECT_EQ(r.err, "kavor-cli: jednotka 001 (OXF 1.2.0): door_contact: OXF toto nastavení nemá\n"
                     "kavor-cli: jednotka 001 (OXF 1.2.0): nic neodesláno\n");

    r = run({"write", "1", "brightness=5"});
    EXPECT_EQ(r.exit, exitOk) << r.err.toStdString();
    EXPECT_EQ(r.out, "brightness=5\ndisplay_time_s=3\n");

    r = run({"read", "2"});
    EXPECT_EQ(r.exit, exitUnitFailed);
    EXPECT_EQ(r.err, "kavor-cli: jednotka 002: neodpovídá, nic nepřečteno\n");

    // The saved list says that a VOQA is at address 1.
    ASSERT_TRUE(QDir().mkpath("Files"));
    ASSERT_TRUE(saveUnitList("Files/Jednotky.dat", {{"001", "VOQA", "4.5.0", "20300005"}}));
    answered = sim.requestsAnswered();
    for (const QString& command : {QStringLiteral("read"), QStringLiteral("write")}) {
        QStringList args{command, "1"};
        if (command == "write")
            args << "door_contact=on";
        r = run(args);
        EXPECT_EQ(r.exit, exitUnitFailed);
        EXPECT_EQ(r.err, QStringLiteral("kavor-cli: jednotka 001 (VOQA 4.5.0): na adrese je teď OXF 1.2.0, %1\n")
                             .arg(command == "read" ? "nic nepřečteno" : "nic nezapsáno"));
    }
    EXPECT_EQ(sim.requestsAnswered(), answered + 8) << "only identification (three times) and serial number, twice";
}

} // namespace

namespace {

// The faults of a lying line, on the real termios line: a late reply is
// never taken for the next unit's, and a line that doubles every reply is a
// failed line, not an empty bus.
struct PtyCli {
    TempWorkDir work;
    PtySimulator sim;
    PosixPortSystem ports{[this](const std::string& name) { return name == "COM1" ? sim.slavePath() : std::string(); },
                          [] { return std::string("COM1"); }};
    QString out;
    QString err;
    QString baud = QStringLiteral("19200");

    explicit PtyCli(std::vector<SimDevice> devices) : sim(std::move(devices)) {}

    int run(QStringList args)
    {
        args << "--port"
             << "COM1"
             << "--baud" << baud;
        const CliRun r = runCliOn(ports, args);
        out = r.out;
        err = r.err;
        return r.exit;
    }

    // Whether a request with a write command went to the address: the
    // address byte, then command 20.
    bool wroteTo(uint8_t address) const
    {
        const std::vector<PtySimulator::Arrival> bytes = sim.received();
        for (size_t i = 0; i + 1 < bytes.size(); ++i)
            if (bytes[i].byte == address && bytes[i + 1].byte == 20)
                return true;
        return false;
    }
};

// The same on a wire that paces reply bytes at the line's speed, at both
// speeds: units whose identification comes 1.3 s late answer while the next
// address is asked, and a whole reply that is on the line before a request
// is out is no reply to it.
class CliPtyWire : public ::testing::TestWithParam<const char*> {};

TEST_P(CliPtyWire, LateUnitsAreNeverWrittenOrListedAtAnotherAddress)
{
    SimDevice voqa = SimDevice::unit(1, "VOQ ", 0x45, 1234, {0xDE});
    SimDevice voqi = SimDevice::unit(2, "VQI ", 0x15, 20077, {53, 1});
    voqa.identFault = voqi.identFault = SimFault::late(1300);
    PtyCli cli({SimDevice::converter("BYX ", 12), voqa, voqi});
    cli.sim.setWirePacing(true);
    cli.baud = QLatin1String(GetParam());
    ASSERT_TRUE(saveSiteFile(QStringLiteral("site.json"), {siteUnit(1, "VOQA", "4.5.0", "20301234", {0x51}),
                                                           siteUnit(2, "VOQA", "4.5.0", "20309999", {0x51})}));
    EXPECT_NE(cli.run({"restore", "site.json"}), exitOk) << cli.err.toStdString();
    EXPECT_FALSE(cli.wroteTo(2));

    EXPECT_NE(cli.run({"scan", "--to", "3"}), exitOk) << cli.out.toStdString();
    EXPECT_FALSE(cli.out.contains(QStringLiteral("VOQA"))) << cli.out.toStdString();
    EXPECT_TRUE(cli.err.contains(QStringLiteral("krátce předtím dotazované adresy"))) << cli.err.toStdString();
}

TEST_P(CliPtyWire, AReplyOnTheLineBeforeTheRequestIsOutIsNoReply)
{
    PtyCli cli({SimDevice::converter("BYX ", 12), SimDevice::unit(3, "ZLK ", 0x10, 411, {0x4A, 0x00})});
    cli.sim.setWirePacing(true);
    cli.baud = QLatin1String(GetParam());
    // A ZELK's whole identification reply comes as address byte 2 first goes
    // out. (Bytes that came every time, identical, could not be told from a
    // unit at 2 once the pty's scheduling holds them back until after the
    // request: on a wire they come before it, see the simulated bus's test.)
    SimDevice zelk = SimDevice::unit(2, "ZLK ", 0x12, 7, {});
    cli.sim.sendOnAddress(2, zelk.answer(BusLink::identificationRequest), 1);
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("Files")));
    ASSERT_TRUE(saveUnitList(unitsFilePath(), {{"005", "VOQA", "4.5.0", "20300005"}}));
    QFile file(unitsFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    // Caught before the request is out, taken as a reply that the second
    // identification does not repeat, or dropped unseen while the port is
    // closed and opened again: which one is up to the pty's timing. Never a
    // unit at 2, and the list replaced, if at all, only by the bus's true
    // rows.
    const int exit = cli.run({"scan", "--to", "3", "--save"});
    EXPECT_FALSE(cli.out.contains(QStringLiteral("\n002 "))) << cli.out.toStdString();
    const LoadedUnitList saved = loadUnitList(unitsFilePath());
    if (exit == exitOk) {
        ASSERT_EQ(saved.rows.size(), 2u);
        EXPECT_EQ(saved.rows[0].addr, QStringLiteral("003"));
    } else {
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
    }
}

// Noise with every reply on the paced wire: the scan never ends as a clean
// success that replaces the saved list, and lists no unit where there is
// none.
TEST_P(CliPtyWire, NoiseWithEveryReplyKeepsTheSavedList)
{
    struct Case {
        const char* name;
        SimFault fault;
    };
    SimFault noise = SimFault::of(SimFault::Kind::Trailing);
    noise.stray.assign(10, 0x3C);
    SimFault copy = SimFault::of(SimFault::Kind::Copied);
    copy.delayMs = 60;
    const Case cases[] = {
        {"every reply twice", SimFault::of(SimFault::Kind::Doubled)},
        {"three stray bytes after every reply", SimFault::of(SimFault::Kind::Trailing)},
        {"ten bytes of noise after every reply", noise},
        {"a copy of every reply 60 ms later", copy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimDevice unit = SimDevice::unit(1, "VOQ ", 0x45, 1234);
        unit.setFault(c.fault);
        PtyCli cli({SimDevice::converter("BYX ", 12), unit});
        cli.sim.setWirePacing(true);
        cli.baud = QLatin1String(GetParam());
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("Files")));
        ASSERT_TRUE(saveUnitList(unitsFilePath(), {{"005", "VOQA", "4.5.0", "20300005"}}));
        QFile file(unitsFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        EXPECT_NE(cli.run({"scan", "--to", "2", "--save"}), exitOk) << cli.out.toStdString();
        // Rows start a line with their address.
        EXPECT_FALSE(cli.out.contains(QStringLiteral("\n002 "))) << cli.out.toStdString();
        EXPECT_FALSE(cli.out.contains(QStringLiteral("\n000 "))) << cli.out.toStdString();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
    }
}

// A unit that refuses its serial number sends the rest of its answer behind
// the wrong acknowledgement: the scan lists it without a serial number,
// heard nothing it cannot account for, and saves its list.
TEST_P(CliPtyWire, AUnitThatRefusesItsSerialNumberIsListedAndTheListSaved)
{
    SimDevice unit = SimDevice::unit(1, "VOQ ", 0x45, 1234);
    unit.serialFault = SimFault::of(SimFault::Kind::WrongAck);
    SimDevice refusing = SimDevice::unit(2, "VQI ", 0x15, 20077);
    refusing.identFault = SimFault::of(SimFault::Kind::WrongAck);
    PtyCli cli({SimDevice::converter("BYX ", 12), unit, refusing});
    cli.sim.setWirePacing(true);
    cli.baud = QLatin1String(GetParam());
    EXPECT_EQ(cli.run({"scan", "--to", "2", "--save"}), exitOk) << cli.err.toStdString();
    EXPECT_TRUE(cli.out.contains(QStringLiteral("001     VOQA  4.5.0     --------\n"))) << cli.out.toStdString();
    EXPECT_FALSE(cli.out.contains(QStringLiteral("\n002 "))) << cli.out.toStdString();
    const LoadedUnitList saved = loadUnitList(unitsFilePath());
    ASSERT_EQ(saved.rows.size(), 2u);
    EXPECT_EQ(saved.rows[0].addr, QStringLiteral("001"));
}

// A device that repeats every reply of the VOQA at 1 after a gap: its
// copies come while the empty address 2 is asked, spaced as the VOQA's own
// replies were. They never make a unit at 2, and they are heard: the list
// is kept. A restore of a site file that names a VOQA at 2, where a VOQI
// answers its identification only 1.3 s late, never writes to 2.
class CliRepeatingUnit : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(CliRepeatingUnit, NeverMakesAUnitAtTheNextAddressNorAWriteToIt)
{
    const auto [baud, gap] = GetParam();
    SimFault copy = SimFault::of(SimFault::Kind::Copied);
    copy.delayMs = gap;
    SimDevice voqa = SimDevice::unit(1, "VOQ ", 0x45, 1234, {0xDE});
    voqa.setFault(copy);
    {
        PtyCli cli(
            {SimDevice::unit(0, "KR6 ", 0x31, 100, {0x1C}), voqa, SimDevice::unit(3, "ZLK ", 0x10, 411, {0x4A, 0x00})});
        cli.sim.setWirePacing(true);
        cli.baud = QLatin1String(baud);
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("Files")));
        ASSERT_TRUE(saveUnitList(unitsFilePath(), {{"005", "VOQA", "4.5.0", "20300005"}}));
        QFile file(unitsFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        EXPECT_NE(cli.run({"scan", "--to", "3", "--save"}), exitOk) << cli.out.toStdString();
        EXPECT_FALSE(cli.out.contains(QStringLiteral("\n002 "))) << cli.out.toStdString();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
    }
    SimDevice voqi = SimDevice::unit(2, "VQI ", 0x15, 20077, {53, 1});
    voqi.identFault = SimFault::late(1300);
    PtyCli cli({voqa, voqi});
    cli.sim.setWirePacing(true);
    cli.baud = QLatin1String(baud);
    ASSERT_TRUE(saveSiteFile(QStringLiteral("site.json"), {siteUnit(1, "VOQA", "4.5.0", "20301234", {0x51}),
                                                           siteUnit(2, "VOQA", "4.5.0", "20309999", {0x51})}));
    EXPECT_NE(cli.run({"restore", "site.json"}), exitOk) << cli.err.toStdString();
    EXPECT_FALSE(cli.wroteTo(2)) << cli.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Gaps, CliRepeatingUnit,
                         ::testing::Combine(::testing::Values("2400", "19200"),
                                            ::testing::Values(150, 250, 400, 550, 800)),
                         [](const testing::TestParamInfo<std::tuple<const char*, int>>& info) {
                             return std::string("At") + std::get<0>(info.param) + "CopiedAfter"
                                  + std::to_string(std::get<1>(info.param)) + "ms";
                         });

INSTANTIATE_TEST_SUITE_P(Speeds, CliPtyWire, ::testing::Values("2400", "19200"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string("At") + info.param;
                         });

} // namespace

TEST(CliPty, ALateReplyIsNeverTakenForTheNextUnits)
{
    SimDevice late = SimDevice::unit(1, "VOQ ", 0x45, 1234, {0xDE});
    late.identFault = SimFault::late(1300);
    PtyCli cli({late, SimDevice::unit(2, "VQI ", 0x15, 20077, {53, 1})});
    ASSERT_TRUE(saveSiteFile(QStringLiteral("site.json"), {siteUnit(1, "VOQA", "4.5.0", "20301234", {0x51}),
                                                           siteUnit(2, "VOQA", "4.5.0", "20309999", {0x51})}));
    EXPECT_EQ(cli.run({"restore", "site.json"}), exitUnitFailed) << cli.err.toStdString();
    EXPECT_FALSE(cli.wroteTo(2));
    EXPECT_TRUE(cli.err.contains(QStringLiteral("jednotka 002 (VOQA 4.5.0): na adrese je teď VOQI 1.5.0, neobnovena")))
        << cli.err.toStdString();
    // The VOQA at 1 answered, but late.
    EXPECT_TRUE(cli.err.contains(QStringLiteral("jednotka 001 (VOQA 4.5.0): odpověď přišla pozdě, neobnovena")))
        << cli.err.toStdString();
}

TEST(CliPty, ALineThatDoublesEveryReplyFailsTheScanAndKeepsTheList)
{
    SimDevice unit = SimDevice::unit(1, "VOQ ", 0x45, 1234);
    unit.setFault(SimFault::of(SimFault::Kind::Doubled));
    PtyCli cli({SimDevice::converter("BYX ", 12), unit});
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("Files")));
    ASSERT_TRUE(saveUnitList(unitsFilePath(), {{"005", "VOQA", "4.5.0", "20300005"}}));
    QFile file(unitsFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    EXPECT_EQ(cli.run({"scan", "--to", "2", "--save"}), exitNoPort);
    EXPECT_TRUE(cli.err.contains(QStringLiteral("o které žádný požadavek nežádal"))) << cli.err.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}
