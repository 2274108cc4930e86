#include "UnitRowPrinter.h"
#include "support/TrapFifo.h"
#include "units/UnitListFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

class UnitListFileTest : public ::testing::Test {
protected:
    QString path(const QString& name = QStringLiteral("Jednotky.dat")) const { return dir.filePath(name); }

    void writeFile(const QString& name, const QByteArray& data) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(data), data.size());
    }

    QByteArray readFile(const QString& name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList entries() const
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir dir;
};

// Rows of every shape the scan can give.
std::vector<UnitRow> rowsOfEveryShape()
{
    return {
        {"000", "VOQA", "4.5.0", "20300005"}, {"042", "KR06", "A.B.c", "--------"}, // missing serial, no prefix
        {"249", "JQV", "2.1.0", "65535"},                                           // unknown type: 3 + 5 characters
        {"017", "ABC", "9.9.0", "--------"},                                        // unknown type and no serial
        {"255", "KZVO", "1.0.0", "31501234"},
    };
}

} // namespace

TEST_F(UnitListFileTest, SavedRowsLoadBackUnchanged)
{
    const std::vector<UnitRow> rows = rowsOfEveryShape();
    ASSERT_TRUE(saveUnitList(path(), rows));
    EXPECT_EQ(readFile(QStringLiteral("Jednotky.dat")).size(), 400);

    const LoadedUnitList loaded = loadUnitList(path());
    EXPECT_EQ(loaded.status, LoadStatus::Loaded);
    ASSERT_EQ(loaded.rows, rows); // file order, each text at its place
    const int images[] = {4, 3, 4, 4, 7};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(loaded.rows[i].image(), images[i]) << "row " << i;
}

TEST_F(UnitListFileTest, CharactersFromAnyReplyByteSurvive)
{
    // Reply bytes 0 to 255 all become characters of the texts; none of them
    // may be taken for padding, not even U+0000 at the end of a field.
    const QChar nul(char16_t(0));
    const QChar top(char16_t(0xFF));
    const std::vector<UnitRow> rows = {
        {"001", QString("AB") + nul, QString("1.0.") + nul, "00001"},
        {"002", QString(nul) + nul + nul, QString("F.F.") + top, "--------"},
        {"003", QString("Q") + top + nul + QChar(char16_t(0x80)), "0.0.0", "12345678"},
    };
    ASSERT_TRUE(saveUnitList(path(), rows));
    const LoadedUnitList loaded = loadUnitList(path());
    EXPECT_EQ(loaded.status, LoadStatus::Loaded);
    EXPECT_EQ(loaded.rows, rows);
}

TEST(UnitListCodec, RecordLayout)
{
    // A full-length row is its 20 characters, each as code + (31 * position
    // + 7), in little-endian 32-bit integers.
    const QByteArray data = encodeUnitList({{"042", "KR06", "A.B.c", "40102345"}});
    ASSERT_EQ(data.size(), 80);
    const QString text = QStringLiteral("042KR06A.B.c40102345");
    for (int position = 1; position <= 20; ++position) {
        const qint32 value = qFromLittleEndian<qint32>(data.constData() + (position - 1) * 4);
        EXPECT_EQ(value, text.at(position - 1).unicode() + 31 * position + 7) << "position " << position;
    }

    // Reading looks only at the low 16 bits.
    QByteArray withHighBits = data;
    for (int i = 2; i < withHighBits.size(); i += 4) {
        withHighBits[i] = char(0x5A);
        withHighBits[i + 1] = char(0xA5);
    }
    const DecodedUnitList decoded = decodeUnitList(withHighBits);
    EXPECT_FALSE(decoded.failed);
    EXPECT_EQ(decoded.rows, (std::vector<UnitRow>{{"042", "KR06", "A.B.c", "40102345"}}));
}

TEST(UnitListCodec, EmptyListIsEmptyData)
{
    EXPECT_TRUE(encodeUnitList({}).isEmpty());
    const DecodedUnitList decoded = decodeUnitList(QByteArray());
    EXPECT_FALSE(decoded.failed);
    EXPECT_TRUE(decoded.rows.empty());
}

TEST(UnitListCodec, AddressThatIsNotANumberEndsDecoding)
{
    const char* badAddresses[] = {"ab7", "0x1", "", "--"};
    for (const char* bad : badAddresses) {
        std::vector<UnitRow> rows = rowsOfEveryShape();
        rows[2].addr = QLatin1String(bad);
        const DecodedUnitList decoded = decodeUnitList(encodeUnitList(rows));
        EXPECT_TRUE(decoded.failed) << "address '" << bad << "'";
        EXPECT_EQ(decoded.rows, std::vector<UnitRow>(rows.begin(), rows.begin() + 2)) << "address '" << bad << "'";
    }
}

namespace {

struct TailCase {
    const char* name;
    int strayBytes;
    bool fails;
};

class FileLength : public ::testing::TestWithParam<TailCase> {};

} // namespace

// Two whole records and what follows them: bytes that make no whole integer
// are not data; whole integers that do not fill a record are a damaged tail.
TEST_P(FileLength, TwoRecordsAndATail)
{
    const std::vector<UnitRow> all = rowsOfEveryShape();
    const std::vector<UnitRow> rows(all.begin(), all.begin() + 2);
    const QByteArray data = encodeUnitList(rows) + encodeUnitList(all).left(GetParam().strayBytes);
    const DecodedUnitList decoded = decodeUnitList(data);
    EXPECT_EQ(decoded.failed, GetParam().fails);
    EXPECT_EQ(decoded.rows, rows);
}

INSTANTIATE_TEST_SUITE_P(UnitListCodec, FileLength,
                         ::testing::Values(TailCase{"NoTail", 0, false}, TailCase{"OneStrayByte", 1, false},
                                           TailCase{"TwoStrayBytes", 2, false}, TailCase{"ThreeStrayBytes", 3, false},
                                           TailCase{"OneWholeInteger", 4, true},
                                           TailCase{"WholeIntegersAndStrayBytes", 43, true},
                                           TailCase{"AllButOneByteOfARecord", 79, true}),
                         [](const ::testing::TestParamInfo<TailCase>& info) { return std::string(info.param.name); });

TEST_F(UnitListFileTest, LoadWithoutFileOrFromEmptyFile)
{
    const LoadedUnitList missing = loadUnitList(path());
    EXPECT_EQ(missing.status, LoadStatus::NoFile);
    EXPECT_TRUE(missing.rows.empty());

    writeFile(QStringLiteral("Jednotky.dat"), QByteArray());
    const LoadedUnitList empty = loadUnitList(path());
    EXPECT_EQ(empty.status, LoadStatus::Loaded);
    EXPECT_TRUE(empty.rows.empty());
}

TEST_F(UnitListFileTest, DamagedFileKeepsTheRowsBeforeTheDamage)
{
    std::vector<UnitRow> rows = rowsOfEveryShape();
    rows[3].addr = QStringLiteral("x17");
    writeFile(QStringLiteral("bad-address.dat"), encodeUnitList(rows));
    const LoadedUnitList badAddress = loadUnitList(path(QStringLiteral("bad-address.dat")));
    EXPECT_EQ(badAddress.status, LoadStatus::Failed);
    EXPECT_EQ(badAddress.rows, std::vector<UnitRow>(rows.begin(), rows.begin() + 3));

    const std::vector<UnitRow> good = rowsOfEveryShape();
    writeFile(QStringLiteral("cut.dat"), encodeUnitList(good).left(2 * 80 + 30));
    const LoadedUnitList cut = loadUnitList(path(QStringLiteral("cut.dat")));
    EXPECT_EQ(cut.status, LoadStatus::Failed);
    EXPECT_EQ(cut.rows, std::vector<UnitRow>(good.begin(), good.begin() + 2));
}

TEST_F(UnitListFileTest, UnreadablePathFailsToLoad)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Jednotky.dat")));
    const LoadedUnitList loaded = loadUnitList(path());
    EXPECT_EQ(loaded.status, LoadStatus::Unreadable);
    EXPECT_TRUE(loaded.rows.empty());
}

TEST_F(UnitListFileTest, SaveReplacesTheWholeFile)
{
    ASSERT_TRUE(saveUnitList(path(), rowsOfEveryShape()));
    const std::vector<UnitRow> one = {{"007", "ZELK", "4.5.0", "20500001"}};
    ASSERT_TRUE(saveUnitList(path(), one));
    EXPECT_EQ(readFile(QStringLiteral("Jednotky.dat")).size(), 80);
    EXPECT_EQ(loadUnitList(path()).rows, one);

    ASSERT_TRUE(saveUnitList(path(), {}));
    EXPECT_TRUE(QFile::exists(path()));
    EXPECT_EQ(QFileInfo(path()).size(), 0);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Jednotky.dat")}); // no temporaries left
}

TEST_F(UnitListFileTest, SaveThatCannotWriteLeavesEverythingAsItWas)
{
    // The target is an existing directory: nothing can replace it.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Jednotky.dat/inner")));
    EXPECT_FALSE(saveUnitList(path(), rowsOfEveryShape()));
    EXPECT_TRUE(QFileInfo(path()).isDir());
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("Jednotky.dat/inner"))).isDir());
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Jednotky.dat")});

    // The folder of the target does not exist.
    EXPECT_FALSE(saveUnitList(path(QStringLiteral("Files/Jednotky.dat")), rowsOfEveryShape()));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Files"))));
}

TEST_F(UnitListFileTest, SaveThatFailsMidwayKeepsTheOldFile)
{
    const std::vector<UnitRow> old = {{"007", "ZELK", "4.5.0", "20500001"}};
    ASSERT_TRUE(saveUnitList(path(), old));
    const QByteArray oldBytes = readFile(QStringLiteral("Jednotky.dat"));

    // Limit the size of files this process may write, so that writing the
    // 400 bytes of the new list fails after the first 100.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved400 = saveUnitList(path(), rowsOfEveryShape());
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved400);
    EXPECT_EQ(readFile(QStringLiteral("Jednotky.dat")), oldBytes);
    EXPECT_EQ(loadUnitList(path()).rows, old);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Jednotky.dat")});
}

// The new list is written and put on disk, but cannot take the place of
// what is there (a folder): nothing of it is left behind.
TEST_F(UnitListFileTest, SaveThatCannotTakeThePlaceLeavesNoTemporaryFile)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Jednotky.dat/inside")));
    EXPECT_FALSE(saveUnitList(path(QStringLiteral("Jednotky.dat")), rowsOfEveryShape()));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Jednotky.dat")});
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("Jednotky.dat"))).isDir());
}

namespace {

// A save killed before its rename leaves its temporary file behind: the
// list's name, ".kavor-" and six random characters. The next load or save
// removes such files, and nothing else that lies next to the list: not a
// copy the user made under a name of six letters.
struct LeftoverCase {
    const char* name;
    const char* file;
    bool removed;
    bool directory = false;
};
void PrintTo(const LeftoverCase& c, std::ostream* os)
{
    *os << c.name;
}

class LeftoverSaveFiles : public UnitListFileTest, public testing::WithParamInterface<LeftoverCase> {
protected:
    void putBeside()
    {
        const LeftoverCase& c = GetParam();
        if (c.directory)
            ASSERT_TRUE(QDir(dir.path()).mkpath(c.file));
        else
            writeFile(c.file, "left over");
    }

    void expectRemovedOrUntouched()
    {
        const LeftoverCase& c = GetParam();
        EXPECT_EQ(QFileInfo::exists(path(c.file)), !c.removed);
        if (!c.removed && !c.directory) {
            EXPECT_EQ(readFile(c.file), "left over");
        }
    }
};

} // namespace

TEST_P(LeftoverSaveFiles, AreRemovedByTheNextLoadOrSave)
{
    const std::vector<UnitRow> rows = {{"007", "ZELK", "4.5.0", "20500001"}};
    ASSERT_TRUE(saveUnitList(path(), rows));

    putBeside();
    EXPECT_EQ(loadUnitList(path()).rows, rows);
    expectRemovedOrUntouched();

    putBeside();
    ASSERT_TRUE(saveUnitList(path(), rows));
    expectRemovedOrUntouched();
    EXPECT_EQ(loadUnitList(path()).rows, rows);
}

INSTANTIATE_TEST_SUITE_P(UnitListFile, LeftoverSaveFiles,
                         testing::Values(LeftoverCase{"LeftoverOfASave", "Jednotky.dat.kavor-aBcDeF", true},
                                         LeftoverCase{"CapitalsAndDigits", "Jednotky.dat.kavor-QW3RTZ", true},
                                         LeftoverCase{"UsersCopyWithSixLetters", "Jednotky.dat.zaloha", false},
                                         LeftoverCase{"UsersCopyInMixedCase", "Jednotky.dat.Backup", false},
                                         LeftoverCase{"FiveCharacters", "Jednotky.dat.kavor-aBcDe", false},
                                         LeftoverCase{"SevenCharacters", "Jednotky.dat.kavor-aBcDeFg", false},
                                         LeftoverCase{"ShortSuffix", "Jednotky.dat.bak", false},
                                         LeftoverCase{"MoreAfterTheSuffix", "Jednotky.dat.kavor-aBcDeF.txt", false},
                                         LeftoverCase{"OtherCharacterInTheSuffix", "Jednotky.dat.kavor-aBc_eF", false},
                                         LeftoverCase{"NameInOtherCase", "jednotky.dat.kavor-aBcDeF", false},
                                         LeftoverCase{"LongerName", "XJednotky.dat.kavor-aBcDeF", false},
                                         LeftoverCase{"LeftoverOfAnotherFile", "_config.ini.kavor-aBcDeF", false},
                                         LeftoverCase{"DirectoryOfThatName", "Jednotky.dat.kavor-aBcDeF", false, true}),
                         [](const testing::TestParamInfo<LeftoverCase>& info) { return std::string(info.param.name); });

TEST_F(UnitListFileTest, LeftoversGoAlsoWhenThereIsNoListYet)
{
    writeFile(QStringLiteral("Jednotky.dat.kavor-aBcDeF"), "left over");
    EXPECT_EQ(loadUnitList(path()).status, LoadStatus::NoFile);
    EXPECT_TRUE(entries().isEmpty());
}

TEST(UnitListSummary, CountsInCzech)
{
    const std::pair<int, const char*> cases[] = {
        {0, "V seznamu je 0 jednotek"},   {1, "V seznamu je 1 jednotka"}, {2, "V seznamu jsou 2 jednotky"},
        {4, "V seznamu jsou 4 jednotky"}, {5, "V seznamu je 5 jednotek"}, {12, "V seznamu je 12 jednotek"},
        {22, "V seznamu je 22 jednotek"},
    };
    for (const auto& [n, text] : cases)
        EXPECT_EQ(unitSummary(n), QString::fromUtf8(text)) << "n " << n;
}

TEST(UnitListFilePath, IsUnderFilesWithAForwardSlash)
{
    EXPECT_EQ(unitsFilePath(), QStringLiteral("Files/Jednotky.dat"));
}

// A save replaces the list's content, not who may read it: an existing list
// keeps its permissions, a new one gets what the umask allows.
TEST_F(UnitListFileTest, ASaveKeepsTheListsPermissions)
{
    const std::vector<UnitRow> rows = rowsOfEveryShape();
    const mode_t oldMask = ::umask(022);
    ASSERT_TRUE(saveUnitList(path(), rows));
    struct stat st {};
    ASSERT_EQ(::stat(path().toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    ASSERT_EQ(::chmod(path().toLocal8Bit().constData(), 0640), 0);
    ASSERT_TRUE(saveUnitList(path(), rows));
    ASSERT_EQ(::stat(path().toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ::umask(oldMask);
}

namespace {

// What others can put in the list's place in a shared folder. Nothing of it
// is read (no wait on a FIFO, no endless read of /dev/zero, no 300 MB in
// memory), it is refused with the list's path and what it is, and a save
// leaves it as it was.
struct PlantedListCase {
    const char* name;
    const char* what; // the words after "není obyčejný soubor, ale " or of the size
    std::function<void(const QString& path, const QString& folder)> plant;
};

std::string plantedListName(const testing::TestParamInfo<PlantedListCase>& info)
{
    return info.param.name;
}

class PlantedList : public UnitListFileTest, public testing::WithParamInterface<PlantedListCase> {};

const PlantedListCase plantedLists[] = {
    {"LinkToAList", "odkaz",
     [](const QString& path, const QString& folder) {
         const QString list = folder + QStringLiteral("/jiny-seznam.dat");
         QFile f(list);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write(encodeUnitList({{"007", "ZELK", "4.5.0", "20500001"}}));
         f.close();
         ASSERT_TRUE(QFile::link(list, path));
     }},
    {"LinkToDevZero", "odkaz",
     [](const QString& path, const QString&) { ASSERT_TRUE(QFile::link("/dev/zero", path)); }},
    {"DanglingLink", "odkaz",
     [](const QString& path, const QString& folder) { ASSERT_TRUE(QFile::link(folder + "/nikde.dat", path)); }},
    {"Folder", "složka", [](const QString& path, const QString&) { ASSERT_TRUE(QDir().mkdir(path)); }},
    {"Sparse300MB", "soubor je větší než 256 KiB",
     [](const QString& path, const QString&) {
         QFile f(path);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         ASSERT_TRUE(f.resize(300 * 1024 * 1024));
     }},
    {"OneByteTooLarge", "soubor je větší než 256 KiB",
     [](const QString& path, const QString&) {
         QFile f(path);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write(QByteArray(maxUnitListFileSize + 1, '\0'));
     }},
};

TEST_P(PlantedList, IsRefusedWithItsPathAndLeftAsItWas)
{
    const QString list = path();
    ASSERT_NO_FATAL_FAILURE(GetParam().plant(list, dir.path()));
    const QStringList before = entries();
    const qint64 size = QFileInfo(list).size();

    const LoadedUnitList loaded = loadUnitList(list);
    EXPECT_EQ(loaded.status, LoadStatus::Unreadable);
    EXPECT_TRUE(loaded.rows.empty());
    EXPECT_TRUE(loaded.problem.startsWith(list + QStringLiteral(": "))) << loaded.problem.toStdString();
    EXPECT_TRUE(loaded.problem.contains(QString::fromUtf8(GetParam().what))) << loaded.problem.toStdString();

    const bool regular = QFileInfo(list).isFile() && !QFileInfo(list).isSymLink();
    QString problem;
    // A regular file too large to be a list is replaced by a save, as any
    // damaged list is; anything else stays.
    EXPECT_EQ(saveUnitList(list, rowsOfEveryShape(), &problem), regular);
    EXPECT_EQ(entries(), before);
    if (!regular) {
        EXPECT_EQ(problem, loaded.problem);
        EXPECT_EQ(QFileInfo(list).size(), size);
        EXPECT_EQ(QFileInfo(list).isSymLink(), QString::fromUtf8(GetParam().what) == QStringLiteral("odkaz"));
    }
    EXPECT_EQ(loadUnitList(dir.filePath(QStringLiteral("jiny-seznam.dat"))).rows.size(),
              QFileInfo::exists(dir.filePath(QStringLiteral("jiny-seznam.dat"))) ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(InTheListsPlace, PlantedList, testing::ValuesIn(plantedLists), plantedListName);

} // namespace

// A FIFO in the list's place: the load does not wait for a writer (the trap
// would hand it a list after a minute), and a save leaves the FIFO a FIFO.
TEST_F(UnitListFileTest, AFifoInTheListsPlaceIsRefusedAtOnce)
{
    const TrapFifo fifo(path(), encodeUnitList({{"007", "ZELK", "4.5.0", "20500001"}}));
    ASSERT_TRUE(fifo.made());
    const LoadedUnitList loaded = loadUnitList(path());
    EXPECT_EQ(loaded.status, LoadStatus::Unreadable);
    EXPECT_EQ(loaded.problem, path() + QStringLiteral(": není obyčejný soubor, ale roura (FIFO)"));
    EXPECT_FALSE(saveUnitList(path(), rowsOfEveryShape()));
    EXPECT_TRUE(fifo.stillAFifo());
    EXPECT_FALSE(fifo.baited());
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Jednotky.dat")});
}
