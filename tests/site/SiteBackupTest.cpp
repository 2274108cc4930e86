#include "bus/BusLink.h"
#include "config/ConfigExchange.h"
#include "config/UnitSelection.h"
#include "sim/SimBus.h"
#include "site/SiteBackup.h"
#include "site/SiteFile.h"
#include "support/SiteUnits.h"
#include "support/TrapFifo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

// Backup and restore unit by unit, as kavor-cli runs them and the window
// will: on a simulated bus with a VOQA 4.5.0 at address 1, a VOQI 1.5.0 at 2
// and a unit that cannot be configured at 9.

namespace {

class SiteBackupTest : public ::testing::Test {
protected:
    SiteBackupTest()
    {
        bus.addPort(3, {
                           SimDevice::unit(1, "VOQ ", 0x45, 1234, {0xDE}),
                           SimDevice::unit(2, "VQI ", 0x15, 20077, {53, 1}),
                           SimDevice::unit(9, "QIB ", 0x11, 9, {}),
                       });
        link.setPortName("COM3");
        link.OtevriPort();
    }
    ~SiteBackupTest() override { link.ZavriPort(); }

    SimDevice& unit(uint8_t address) { return *bus.device(3, address); }

    SimBus bus{SimBus::Timing::Instant};
    BusLink link{bus};
};

TEST_F(SiteBackupTest, BackupReadsConfigurableUnitsAndSaysWhyNotOthers)
{
    const UnitBackup voqa = backupListedUnit(link, ListedUnit::ofRow({"001", "VOQA", "4.5.0", "20301234"}));
    ASSERT_EQ(voqa.state, UnitBackup::State::BackedUp);
    EXPECT_EQ(voqa.entry.unit.address, 1);
    EXPECT_EQ(voqa.entry.config, std::vector<uint8_t>{0xDE});

    EXPECT_EQ(backupListedUnit(link, ListedUnit::ofRow({"009", "QIB ", "1.1.0", "22400009"})).state,
              UnitBackup::State::NotConfigurable);
    EXPECT_EQ(backupListedUnit(link, ListedUnit::ofRow({"x1", "VOQA", "4.5.0", "1"})).state,
              UnitBackup::State::Damaged);

    // A saved list that names another type at the address: nothing is read.
    const UnitBackup other = backupListedUnit(link, ListedUnit::ofRow({"002", "VOQA", "4.5.0", "20420077"}));
    EXPECT_EQ(other.state, UnitBackup::State::NotThere);
    EXPECT_EQ(other.why, QStringLiteral("na adrese je teď VOQI 1.5.0"));
    const UnitBackup missing = backupListedUnit(link, ListedUnit::ofRow({"005", "VOQA", "4.5.0", "1"}));
    EXPECT_EQ(missing.state, UnitBackup::State::NotThere);
    EXPECT_EQ(missing.why, QStringLiteral("neodpovídá"));
}

TEST_F(SiteBackupTest, RestorePlanSaysPerUnitWhatHappens)
{
    const struct {
        const char* name;
        SiteUnit unit;
        RestorePlan::Action action;
    } cases[] = {
        {"same unit", siteUnit(1, "VOQA", "4.5.0", "20301234", {0x1E}), RestorePlan::Action::Restore},
        {"another serial", siteUnit(1, "VOQA", "4.5.0", "20309999", {0x1E}), RestorePlan::Action::RestoreReplaced},
        {"another band", siteUnit(1, "VOQA", "4.1.0", "20301234", {0x1E}), RestorePlan::Action::SkipDifferent},
        {"another type", siteUnit(2, "VOQA", "4.5.0", "20420077", {0x1E}), RestorePlan::Action::SkipDifferent},
        {"nothing there", siteUnit(5, "VOQA", "4.5.0", "20301234", {0x1E}), RestorePlan::Action::SkipMissing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RestorePlan plan = planRestore(link, c.unit);
        EXPECT_EQ(plan.action, c.action);
        EXPECT_EQ(plan.writes(),
                  c.action == RestorePlan::Action::Restore || c.action == RestorePlan::Action::RestoreReplaced);
        EXPECT_EQ(plan.problem.isEmpty(), plan.writes());
    }
}

TEST_F(SiteBackupTest, RestoreWritesAndReadsBack)
{
    const SiteUnit unit = siteUnit(1, "VOQA", "4.5.0", "20309999", {0x1E});
    const RestorePlan plan = planRestore(link, unit);
    ASSERT_TRUE(plan.writes());
    for (const UnitCheck check : {UnitCheck::Identified, UnitCheck::Identify}) {
        const UnitTransfer written = restoreUnit(link, plan, unit, check);
        EXPECT_EQ(written.end, UnitTransfer::End::Done) << written.failure.toStdString();
        ASSERT_TRUE(written.held);
        EXPECT_EQ(written.held->config, unit.config);
        EXPECT_EQ(backupUnit(link, plan.saved, UnitCheck::Identify).entry.config, unit.config);
    }
}

// The tally of a backup over a list: what is saved, what cannot be
// configured, and a line for each failure naming the row.
TEST_F(SiteBackupTest, TallyCountsEveryRowOfTheList)
{
    unit(2).readFault = SimFault::of(SimFault::Kind::Silent);
    const std::vector<UnitRow> rows{
        {"001", "VOQA", "4.5.0", "20301234"}, {"002", "VOQI", "1.5.0", "20420077"}, {"005", "VOQA", "4.5.0", "1"},
        {"009", "QIB ", "1.1.0", "22400009"}, {"x1", "VOQA", "4.5.0", "1"},
    };
    BackupTally tally;
    for (const UnitRow& row : rows)
        tally.add(row, backupListedUnit(link, ListedUnit::ofRow(row)));
    ASSERT_EQ(tally.units.size(), 1u);
    EXPECT_EQ(tally.units[0].unit.address, 1);
    EXPECT_EQ(tally.notConfigurable, 1);
    EXPECT_EQ(tally.failed, (QStringList{QStringLiteral("jednotka 002 (VOQI 1.5.0): ")
                                             + outcomeMessage(ConfigReadResult::Outcome::Failed).text,
                                         QStringLiteral("jednotka 005 (VOQA 4.5.0): neodpovídá"),
                                         QStringLiteral("jednotka „x1“: poškozený záznam v seznamu jednotek")}));
}

// A pass runs the units in turn and ends at the first line failure,
// returned by a step or raised during one; the units after it are not
// started.
TEST_F(SiteBackupTest, PassEndsOnALineFailure)
{
    const struct {
        const char* name;
        bool raised;
    } cases[] = {{"returned", false}, {"raised", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<int> started;
        QList<int> stepped;
        const UnitPass pass = runUnitPass(
            link, 5, [&](int i) { started << i; },
            [&](int i) {
                stepped << i;
                if (i < 2)
                    return QString();
                if (c.raised)
                    throw ESynaSerError(ESynaSerError::ReceiveFailed, "port COM3: zařízení bylo odpojeno");
                return QStringLiteral("port COM3: zařízení bylo odpojeno");
            });
        EXPECT_TRUE(pass.lineFailed);
        EXPECT_EQ(pass.lineFailure, QStringLiteral("port COM3: zařízení bylo odpojeno"));
        EXPECT_EQ(started, (QList<int>{0, 1, 2}));
        EXPECT_EQ(stepped, (QList<int>{0, 1, 2}));
    }

    QList<int> stepped;
    const UnitPass whole = runUnitPass(
        link, 3, [](int) {},
        [&](int i) {
            stepped << i;
            return QString();
        });
    EXPECT_FALSE(whole.lineFailed);
    EXPECT_EQ(stepped, (QList<int>{0, 1, 2}));
}

// An abort asked for ends the pass at the next unit, raised for the caller.
TEST_F(SiteBackupTest, PassLeavesAnAbortToTheCaller)
{
    int stepped = 0;
    EXPECT_THROW(runUnitPass(
                     link, 3,
                     [&](int i) {
                         if (i == 1)
                             link.requestAbort();
                     },
                     [&](int) {
                         ++stepped;
                         return QString();
                     }),
                 BusAborted);
    EXPECT_EQ(stepped, 1);
}

// What a backup keeps of the installation names the port as the bus link
// opens it: a COM port, or a network converter by its whole name.
// Where a finished backup goes: never over a site file that it is worse
// than, and always beside it then, with the old file kept.
TEST(BackupDestinationTest, NeverReplacesABetterBackup)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zaloha.json"));
    const std::vector<SiteUnit> both = {siteUnit(1, "VOQA", "4.5.0", "20301234", {0xDE}),
                                        siteUnit(2, "VOQI", "1.5.0", "20420077", {53, 1})};
    const std::vector<SiteUnit> first = {both[0]};
    BusLink::LateBytes late;
    late.bytes = 8;
    late.suspects = {1, 2};
    const QDateTime at(QDate(2026, 12, 18), QTime(10, 15, 0));
    const QString beside = dir.filePath(QStringLiteral("zaloha-20261218-101500.json"));

    struct Case {
        const char* name;
        std::vector<SiteUnit> old; // empty: no file there
        std::vector<SiteUnit> now;
        bool heardLate;
        QString path;
        bool clean;
    };
    const Case cases[] = {
        {"no file there", {}, first, false, path, true},
        {"no file there, late bytes heard", {}, first, true, path, false},
        {"the same units again", both, both, false, path, true},
        {"more units than before", first, both, false, path, true},
        {"a unit of the old file missing", both, first, false, beside, false},
        {"late bytes heard, a file there", both, both, true, beside, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        if (!c.old.empty())
            ASSERT_TRUE(saveSiteFile(path, c.old));
        const BackupDestination d = backupDestination(path, c.now, c.heardLate ? late : BusLink::LateBytes{}, at);
        EXPECT_EQ(d.path, c.path);
        EXPECT_EQ(d.clean(), c.clean);
        EXPECT_EQ(d.late.contains(QStringLiteral("krátce předtím dotazované adresy: 1, 2")), c.heardLate)
            << d.late.toStdString();
    }
    // A name taken already gets a number.
    QFile taken(beside);
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    EXPECT_EQ(backupDestination(path, first, {}, at).path,
              dir.filePath(QStringLiteral("zaloha-20261218-101500-2.json")));
    // The missing units are named.
    EXPECT_TRUE(backupDestination(path, first, {}, at).reason.contains(QStringLiteral("(adresy 2)")));
}

TEST(SiteInstallationTest, NamesThePortAsTheLinkOpensIt)
{
    const std::vector<UnitRow> listed{{"001", "VOQA", "4.5.0", "20301234"}, {"009", "QIB ", "1.1.0", "22400009"}};
    for (const char* port : {"COM3", "rfc2217://127.0.0.1:7000"}) {
        SimBus bus;
        BusLink link{bus};
        link.setPortName(port);
        const SiteInstallation installation = siteInstallation(UnitList::ofRows(listed), ConverterKind::Usb,
                                                               link.portName());
        EXPECT_EQ(installation.port.toStdString(), port);
        EXPECT_EQ(installation.converter, "USB");
        ASSERT_EQ(installation.otherUnits.size(), 1u);
        EXPECT_EQ(installation.otherUnits[0].address, 9);
    }
}

// What can stand where a backup is asked to go, other than a site file this
// version reads whole. Each is kept as it was, and the backup goes beside
// it with the reason.
struct UnreadableOldFile {
    const char* name;
    // Makes it at path; good is the bytes of a good site file of two units.
    std::function<void(const QString& path, const QByteArray& good)> make;
};

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The good file with one change to its JSON.
std::function<void(const QString&, const QByteArray&)> edited(std::function<void(QJsonObject&)> edit)
{
    return [edit](const QString& path, const QByteArray& good) {
        QJsonObject root = QJsonDocument::fromJson(good).object();
        edit(root);
        writeBytes(path, QJsonDocument(root).toJson());
    };
}

QJsonObject firstUnit(const QJsonObject& root)
{
    return root.value(QStringLiteral("units")).toArray().first().toObject();
}

void setFirstUnit(QJsonObject& root, const QJsonObject& unit)
{
    QJsonArray units = root.value(QStringLiteral("units")).toArray();
    units.replace(0, unit);
    root.insert(QStringLiteral("units"), units);
}

const UnreadableOldFile unreadableOldFiles[] = {
    {"a newer version's",
     edited([](QJsonObject& root) { root.insert(QStringLiteral("version"), siteFileVersion + 1); })},
    {"a bad value", edited([](QJsonObject& root) {
         QJsonObject unit = firstUnit(root);
         unit.insert(QStringLiteral("config"), QJsonArray{300});
         setFirstUnit(root, unit);
     })},
    {"a setting this version does not know", edited([](QJsonObject& root) {
         QJsonObject unit = firstUnit(root);
         QJsonObject settings = unit.value(QStringLiteral("settings")).toObject();
         settings.insert(QStringLiteral("future_setting"), true);
         unit.insert(QStringLiteral("settings"), settings);
         setFirstUnit(root, unit);
     })},
    {"cut short", [](const QString& path, const QByteArray& good) { writeBytes(path, good.left(good.size() / 2)); }},
    {"no JSON", [](const QString& path, const QByteArray&) { writeBytes(path, "poznámky k instalaci\n"); }},
    {"empty", [](const QString& path, const QByteArray&) { writeBytes(path, {}); }},
    {"a link to a good site file",
     [](const QString& path, const QByteArray& good) {
         const QString target = path + QStringLiteral(".jinde");
         writeBytes(target, good);
         ASSERT_TRUE(QFile::link(target, path));
     }},
    {"a link to a text file",
     [](const QString& path, const QByteArray&) {
         const QString target = path + QStringLiteral(".txt");
         writeBytes(target, "cizí text\n");
         ASSERT_TRUE(QFile::link(target, path));
     }},
    {"a dangling link", [](const QString& path, const QByteArray&) { ASSERT_TRUE(QFile::link("nikde.json", path)); }},
    {"a folder", [](const QString& path, const QByteArray&) { ASSERT_TRUE(QDir().mkdir(path)); }},
};

TEST(BackupDestinationTest, NeverReplacesWhatThisVersionCannotReadWhole)
{
    const std::vector<SiteUnit> both = {siteUnit(1, "VOQA", "4.5.0", "20301234", {0xDE}),
                                        siteUnit(2, "VOQI", "1.5.0", "20420077", {53, 1})};
    const QByteArray good = encodeSiteFile(both);
    const QDateTime at(QDate(2026, 12, 18), QTime(10, 15, 0));
    for (const UnreadableOldFile& c : unreadableOldFiles) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("zaloha.json"));
        ASSERT_NO_FATAL_FAILURE(c.make(path, good));
        const QStringList before =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        const QFileInfo was(path);

        // Even a backup of more units than the old file could hold.
        const BackupDestination d = backupDestination(path, both, {}, at);
        EXPECT_EQ(d.path, dir.filePath(QStringLiteral("zaloha-20261218-101500.json")));
        EXPECT_FALSE(d.clean());
        EXPECT_TRUE(d.reason.startsWith(
            QStringLiteral("soubor %1 není záloha, kterou tato verze programu přečte celou (").arg(path)))
            << d.reason.toStdString();
        ASSERT_TRUE(saveSiteFile(d.path, both));
        EXPECT_EQ(loadSiteFile(d.path).units.size(), 2u);
        // What was there stays as it was.
        const QFileInfo is(path);
        EXPECT_EQ(is.isSymLink(), was.isSymLink());
        EXPECT_EQ(is.isDir(), was.isDir());
        EXPECT_EQ(is.size(), was.size());
        QStringList after = before + QStringList{QStringLiteral("zaloha-20261218-101500.json")};
        after.sort();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
                  after);
    }
}

// A FIFO where the backup is asked to go: it is not waited on (the trap
// would hand it a good file after a minute), and the backup goes beside it.
TEST(BackupDestinationTest, AFifoIsNeitherReadNorReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zaloha.json"));
    const std::vector<SiteUnit> one = {siteUnit(1, "VOQA", "4.5.0", "20301234", {0xDE})};
    const TrapFifo fifo(path, encodeSiteFile(one));
    ASSERT_TRUE(fifo.made());
    const BackupDestination d = backupDestination(path, one, {}, QDateTime(QDate(2026, 12, 18), QTime(10, 15, 0)));
    EXPECT_EQ(d.path, dir.filePath(QStringLiteral("zaloha-20261218-101500.json")));
    EXPECT_TRUE(d.reason.endsWith(QStringLiteral("(není obyčejný soubor, ale roura (FIFO))")))
        << d.reason.toStdString();
    QString problem;
    EXPECT_FALSE(saveSiteFile(path, one, {}, &problem));
    EXPECT_EQ(problem, path + QStringLiteral(": není obyčejný soubor, ale roura (FIFO)"));
    EXPECT_TRUE(fifo.stillAFifo());
    EXPECT_FALSE(fifo.baited());
}

// A site file is written only in the place of a regular file or of nothing:
// never through a link, whatever it points at.
TEST(SiteFileTest, IsNeverWrittenThroughALink)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.json"));
    const QString text = dir.filePath(QStringLiteral("poznamky.txt"));
    writeBytes(text, "cizí text\n");
    ASSERT_TRUE(QFile::link(text, path));
    const std::vector<SiteUnit> one = {siteUnit(1, "VOQA", "4.5.0", "20301234", {0xDE})};
    QString problem;
    EXPECT_FALSE(saveSiteFile(path, one, {}, &problem));
    EXPECT_EQ(problem, path + QStringLiteral(": není obyčejný soubor, ale odkaz"));
    EXPECT_EQ(QFileInfo(path).symLinkTarget(), text);
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "cizí text\n");
    // Nor is one read through a link.
    EXPECT_EQ(loadSiteFile(path).error, path + QStringLiteral(": není obyčejný soubor, ale odkaz"));
}

// What a backup writes, its own restore reads: a unit whose identification
// holds control characters is left out with a word, named escaped, and the
// file of the others reads back whole.
TEST_F(SiteBackupTest, LeavesOutAUnitTheSiteFileCannotHold)
{
    bus.addPort(4, {SimDevice::unit(1, "VOQ ", 0x45, 1234, {0xDE}), SimDevice::unit(7,
                                                                                    "Q\x1b"
                                                                                    "B ",
                                                                                    0x11, 7, {})});
    link.ZavriPort();
    link.setPortName("COM4");
    link.OtevriPort();
    const std::vector<UnitRow> rows = {{"001", "VOQA", "4.5.0", "20301234"},
                                       {"007", QStringLiteral("Q\x1b") + QStringLiteral("B"), "1.1.0", "--------"}};
    BackupTally tally;
    UnitBackup escaped;
    for (const UnitRow& row : rows) {
        const UnitBackup backup = backupListedUnit(link, ListedUnit::ofRow(row));
        tally.add(row, backup);
        if (row.addr == QStringLiteral("007"))
            escaped = backup;
    }
    EXPECT_EQ(escaped.state, UnitBackup::State::Unsavable);
    ASSERT_EQ(tally.failed.size(), 1);
    EXPECT_EQ(tally.failed[0], QStringLiteral("jednotka 007 (Q\\u001bB 1.1.0): identifikace jednotky obsahuje znaky, "
                                              "které soubor zálohy nepřipouští, vynechána ze zálohy"));
    ASSERT_EQ(tally.units.size(), 1u);

    const SiteInstallation installation = siteInstallation(UnitList::ofRows(rows), ConverterKind::Usb, link.portName());
    EXPECT_TRUE(installation.otherUnits.empty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zaloha.json"));
    ASSERT_TRUE(saveSiteFile(path, tally.units, installation));
    const SiteFileContents back = loadSiteFile(path);
    EXPECT_EQ(back.error, QString());
    EXPECT_EQ(back.units.size(), 1u);
}

} // namespace
