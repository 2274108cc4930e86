#include "CliTestFixture.h"
#include "cli/CliOutput.h"

#include "site/SiteFile.h"
#include "support/SiteUnits.h"

#include <QFileInfo>

// kavor-cli on a line that lies: replies that come late, twice or with
// stray bytes behind them, a line that is lost halfway, an adapter that
// cannot send an address byte. It must never act on another unit's reply,
// never call a failed line a silent unit or a success, and never replace a
// good file with what a bad line gave.

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Requests with one of the write commands.
int writesTo(const std::vector<std::vector<uint8_t>>& requests)
{
    int count = 0;
    for (const std::vector<uint8_t>& r : requests)
        if (!r.empty() && (r[0] == 8 || r[0] == 11 || r[0] == 18 || r[0] == 20))
            ++count;
    return count;
}

class CliLineFaultTest : public CliTest {
protected:
    // Every unit row printed is the row of the unit really at its address.
    static void expectRowsOfTheInstallation(const QString& out)
    {
        for (const QString& line : out.split(QLatin1Char('\n'))) {
            if (line.size() < 3 || !line.at(0).isDigit())
                continue;
            bool known = false;
            for (const UnitRow& row : installationRows())
                known = known || line.startsWith(tableRow(row).left(40));
            EXPECT_TRUE(known) << "listed: " << line.toStdString();
        }
    }

    // A site file that lists units 1 and 2 both as a VOQA 4.5.0, the
    // configuration 20 51 51 51 51 190 being the VOQA's.
    void saveSiteListingTwoVoqa()
    {
        const std::vector<SiteUnit> units = {siteUnit(1, "VOQA", "4.5.0", "20301234", {0x51}),
                                             siteUnit(2, "VOQA", "4.5.0", "20309999", {0x51})};
        ASSERT_TRUE(saveSiteFile(QStringLiteral("site.json"), units));
    }
};

TEST_F(CliLineFaultTest, ALateReplyNeverSendsOneUnitsConfigurationToAnother)
{
    saveSiteListingTwoVoqa();
    // The VOQA at 1 answers its identification 1.3 s late, during the
    // exchange with the VOQI at 2.
    bus.device(3, 1)->identFault = SimFault::late(1300);
    const std::vector<uint8_t> voqiBefore = configOf(2);

    const Run r = run({"restore", "site.json", "--port", "COM3"});
    EXPECT_EQ(r.exit, exitUnitFailed) << r.err.toStdString();
    EXPECT_EQ(writesTo(requestsTo(2)), 0);
    EXPECT_EQ(configOf(2), voqiBefore);
    EXPECT_TRUE(r.err.contains(QStringLiteral("na adrese je teď VOQI 1.5.0"))) << r.err.toStdString();
}

TEST_F(CliLineFaultTest, AScanListsOnlyTheUnitsThatAnsweredInTimeAndSaysWhichAddressMayMissOne)
{
    saveInstallationList();
    const QByteArray list = readFile(unitsFilePath());
    bus.device(3, 1)->identFault = SimFault::late(1300);
    const Run r = run({"scan", "--to", "4", "--save", "--port", "COM3"});
    // The late reply is evidence of a unit that the rows miss: no clean
    // success, and the saved list stays.
    EXPECT_EQ(r.exit, exitUnitFailed) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("krátce předtím dotazované adresy: 1"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("seznam jednotek neuložen"))) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("\n001 "))) << r.out.toStdString();
    for (const char* unit : {"002     VOQI", "003     ZELK", "004     VOQA"})
        EXPECT_TRUE(r.out.contains(QLatin1String(unit))) << unit << "\n" << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("nalezeno jednotek: 4"))) << r.out.toStdString(); // 2, 3, 4 and 255
    EXPECT_EQ(readFile(unitsFilePath()), list);
}

// A whole identification reply on the line as address byte 5 goes out,
// where no unit is: no unit can answer a request that is not out yet, so it
// is no reply; asked again, the same: bytes that no request asked for, a
// line failure, and the saved list stays.
TEST_F(CliLineFaultTest, AReplyOnTheLineBeforeTheRequestIsOutIsNoReply)
{
    saveInstallationList();
    const QByteArray list = readFile(unitsFilePath());
    bus.port(3)->onAddress[5] = SimDevice::unit(5, "ZLK ", 0x12, 7).answer(BusLink::identificationRequest);
    const Run r = run({"scan", "--to", "6", "--save", "--port", "COM3"});
    EXPECT_EQ(r.exit, exitNoPort) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("\n005 "))) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("o které žádný požadavek nežádal"))) << r.err.toStdString();
    EXPECT_EQ(readFile(unitsFilePath()), list);
}

// Units that answer their identification later than the receive time: each
// late reply comes alone while the next address is asked, so only asking
// that address again tells it from its own unit's. Whatever the delay, no
// unit is listed, backed up or written at another unit's address, and the
// saved list and backup stay as they were.
class CliLateUnitsTest : public CliLineFaultTest, public ::testing::WithParamInterface<int> {};

TEST_P(CliLateUnitsTest, NoUnitIsEverTakenForTheNextOne)
{
    saveInstallationList();
    ASSERT_EQ(run({"backup", "site.json", "--to", "4", "--port", "COM3"}).exit, exitOk);
    const QByteArray list = readFile(unitsFilePath());
    const QByteArray site = readFile(QStringLiteral("site.json"));
    saveSiteListingTwoVoqa();
    const QByteArray twoVoqa = readFile(QStringLiteral("site.json"));
    for (uint8_t address : {1, 2})
        bus.device(3, address)->identFault = SimFault::late(GetParam());
    const std::vector<uint8_t> voqiBefore = configOf(2);

    const Run restore = run({"restore", "site.json", "--port", "COM3"});
    EXPECT_NE(restore.exit, exitOk) << restore.err.toStdString();
    EXPECT_EQ(writesTo(requestsTo(2)), 0);
    EXPECT_EQ(configOf(2), voqiBefore);
    EXPECT_EQ(readFile(QStringLiteral("site.json")), twoVoqa);

    const Run scan = run({"scan", "--to", "3", "--save", "--port", "COM3"});
    EXPECT_NE(scan.exit, exitOk);
    EXPECT_FALSE(scan.out.contains(QStringLiteral("VOQA"))) << scan.out.toStdString(); // neither at 1 nor at 2
    expectRowsOfTheInstallation(scan.out);
    EXPECT_EQ(readFile(unitsFilePath()), list);

    // The backup of all four units stays, whatever this one could read.
    {
        QFile old(QStringLiteral("old.json"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(site);
    }
    const Run backup = run({"backup", "old.json", "--to", "3", "--port", "COM3"});
    EXPECT_NE(backup.exit, exitOk) << backup.err.toStdString();
    EXPECT_EQ(readFile(QStringLiteral("old.json")), site);
}
INSTANTIATE_TEST_SUITE_P(Delays, CliLateUnitsTest, ::testing::Values(1020, 1300, 1500),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "ms"; });

// A line that cannot be trusted ends every command as a line failure: one
// Czech line with the cause, exit 3, and the files it would have replaced
// kept as they were.
struct BadLine {
    const char* name;
    std::function<void(SimBus&)> spoil;
    LineFailure cause;
};

class CliBadLineTest : public CliLineFaultTest, public ::testing::WithParamInterface<BadLine> {};

TEST_P(CliBadLineTest, ScanAndBackupKeepTheFilesAndSayWhy)
{
    saveInstallationList();
    ASSERT_EQ(run({"backup", "site.json", "--to", "4", "--port", "COM3"}).exit, exitOk);
    const QByteArray list = readFile(unitsFilePath());
    const QByteArray site = readFile(QStringLiteral("site.json"));
    ASSERT_FALSE(list.isEmpty());
    ASSERT_FALSE(site.isEmpty());

    GetParam().spoil(bus);
    const QString cause = QString::fromStdString(lineFailureWords(GetParam().cause));
    for (const QStringList& command : {QStringList{"scan", "--to", "3", "--save", "--port", "COM3"},
                                       QStringList{"backup", "site.json", "--to", "3", "--port", "COM3"},
                                       QStringList{"backup", "site.json", "--from-list", "--port", "COM3"},
                                       QStringList{"read", "2", "--port", "COM3"}}) {
        SCOPED_TRACE(command.join(' ').toStdString());
        const Run r = run(command);
        EXPECT_EQ(r.exit, exitNoPort) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(cause)) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("neodpovídá"))) << r.err.toStdString();
    }
    EXPECT_EQ(readFile(unitsFilePath()), list);
    EXPECT_EQ(readFile(QStringLiteral("site.json")), site);
}

INSTANTIATE_TEST_SUITE_P(Lines, CliBadLineTest,
                         ::testing::Values(BadLine{"AdapterWithoutMarkParity",
                                                   [](SimBus& b) { b.port(3)->noMarkSpace = true; },
                                                   LineFailure::NoMarkSpace},
                                           BadLine{"EveryReplyTwice",
                                                   [](SimBus& b) {
                                                       for (SimDevice& d : b.port(3)->devices)
                                                           d.setFault(SimFault::of(SimFault::Kind::Doubled));
                                                   },
                                                   LineFailure::StrayBytes},
                                           BadLine{"StrayBytesAfterEveryReply",
                                                   [](SimBus& b) {
                                                       for (SimDevice& d : b.port(3)->devices)
                                                           d.setFault(SimFault::of(SimFault::Kind::Trailing));
                                                   },
                                                   LineFailure::StrayBytes}),
                         [](const testing::TestParamInfo<BadLine>& info) { return std::string(info.param.name); });

TEST_F(CliLineFaultTest, ALineLostMidRestoreSaysWhatWasDoneAndWhy)
{
    saveInstallationList();
    ASSERT_EQ(run({"backup", "site.json", "--to", "4", "--port", "COM3"}).exit, exitOk);
    // Unit 1's restore (identification three times, serial number, the read
    // of what it holds now, write and read back) goes through; the adapter
    // is pulled during unit 2's identification.
    bus.clearEvents();
    bus.port(3)->vanishAfterBytes = 9 + 9 + 9 + 2 + 2 + 9 + 2 + 5;

    const Run r = run({"restore", "site.json", "--port", "COM3"});
    EXPECT_EQ(r.exit, exitNoPort) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("001     VOQA  4.5.0     20301234       obnovena")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("obnoveno jednotek: 1 z 4"))) << r.out.toStdString();
    const QStringList complaints = r.err.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(complaints.size(), 1) << r.err.toStdString();
    EXPECT_TRUE(
        complaints[0].startsWith(QStringLiteral("kavor-cli: obnova přerušena: port COM3: zařízení bylo odpojeno")))
        << r.err.toStdString();
    EXPECT_EQ(bus.openLines(), 0);
}

TEST_F(CliLineFaultTest, AWriteWhoseOutcomeIsUnknownSaysTheUnitMayHoldIt)
{
    saveInstallationList();
    // The unit takes the write but its status byte never comes.
    bus.device(3, 1)->writeFault = SimFault::of(SimFault::Kind::Silent);
    const Run r = run({"write", "1", "pin_code=on", "--port", "COM3"});
    EXPECT_EQ(r.exit, exitUnitFailed) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("mohla novou konfiguraci přijmout, přečtěte ji znovu")))
        << r.err.toStdString();
}

TEST_F(CliLineFaultTest, ABackupThatHoldsNoUnitWritesNoFile)
{
    for (SimDevice& d : bus.port(3)->devices)
        if (d.address != 255)
            d.readFault = SimFault::of(SimFault::Kind::Silent);
    const Run r = run({"backup", "site.json", "--to", "4", "--port", "COM3"});
    EXPECT_EQ(r.exit, exitUnitFailed);
    EXPECT_TRUE(r.err.contains(QStringLiteral("žádná jednotka nebyla zálohována, soubor site.json nezapsán")))
        << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("site.json")));
}

// Noise that comes with or after the replies, at both speeds: the scan and
// the backup never end as a clean success that replaces the files, and never
// list a unit where there is none.
struct NoisyLine {
    const char* name;
    SimFault fault;
    const char* baud;
};

class CliNoisyLineTest : public CliLineFaultTest, public ::testing::WithParamInterface<NoisyLine> {};

TEST_P(CliNoisyLineTest, ScanAndBackupKeepTheFiles)
{
    saveInstallationList();
    ASSERT_EQ(run({"backup", "site.json", "--to", "4", "--port", "COM3"}).exit, exitOk);
    const QByteArray list = readFile(unitsFilePath());
    const QByteArray site = readFile(QStringLiteral("site.json"));
    for (SimDevice& d : bus.port(3)->devices)
        d.setFault(GetParam().fault);
    const QString baud = QLatin1String(GetParam().baud);

    const Run scan = run({"scan", "--to", "3", "--save", "--port", "COM3", "--baud", baud});
    EXPECT_NE(scan.exit, exitOk) << scan.out.toStdString();
    EXPECT_FALSE(scan.err.contains(QStringLiteral("neodpovídá"))) << scan.err.toStdString();
    expectRowsOfTheInstallation(scan.out);
    EXPECT_EQ(readFile(unitsFilePath()), list);

    const Run backup = run({"backup", "site.json", "--from-list", "--port", "COM3", "--baud", baud});
    EXPECT_NE(backup.exit, exitOk) << backup.out.toStdString();
    EXPECT_EQ(readFile(QStringLiteral("site.json")), site);
}

SimFault noise(SimFault::Kind kind, int strayBytes = 3, int delayMs = 0)
{
    SimFault f = SimFault::of(kind);
    f.stray.assign(static_cast<size_t>(strayBytes), 0x3C);
    f.delayMs = delayMs;
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CliNoisyLineTest,
    ::testing::Values(NoisyLine{"EveryReplyTwiceAt19200", noise(SimFault::Kind::Doubled), "19200"},
                      NoisyLine{"EveryReplyTwiceAt2400", noise(SimFault::Kind::Doubled), "2400"},
                      NoisyLine{"ThreeStrayBytesAt19200", noise(SimFault::Kind::Trailing), "19200"},
                      NoisyLine{"ThreeStrayBytesAt2400", noise(SimFault::Kind::Trailing), "2400"},
                      NoisyLine{"TenBytesOfNoiseAt2400", noise(SimFault::Kind::Trailing, 10), "2400"},
                      NoisyLine{"ACopy60msLateAt19200", noise(SimFault::Kind::Copied, 0, 60), "19200"},
                      NoisyLine{"ACopy60msLateAt2400", noise(SimFault::Kind::Copied, 0, 60), "2400"}),
    [](const testing::TestParamInfo<NoisyLine>& info) { return std::string(info.param.name); });

} // namespace
