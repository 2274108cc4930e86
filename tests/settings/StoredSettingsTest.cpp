/*
 * Checks how the settings file is read and written, using a file in a temporary directory for each
 * test. StoredSettings is given a path and turns the file's text into the highest address, the
 * line speed and the list of network converters, replacing what it cannot use by defaults or
 * leaving it out. The tests write the raw text themselves, read it through StoredSettings, and
 * after a store read it again, through the same object, a new one, IniSettings or the bare file.
 * The last test puts FIFOs, links and files of the limiting size at the path, one after another.
 */
#include "settings/StoredSettings.h"
#include "support/TrapFifo.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

// The stored settings as the window and kavor-cli both read them.

namespace {

struct Stored {
    const char* name;
    const char* file; // nullptr: no file
    // Expected value of Adr in [UpDown], limited to 1 to 249; 1 also stands for a missing or
    // unreadable entry.
    int highest;
    int32_t baudRate;
    // True when the file holds a readable speed other than the two offered. A missing or damaged
    // speed falls back to 2400 without asking for a rewrite.
    bool rewrite;
};

void PrintTo(const Stored& s, std::ostream* os)
{
    *os << s.name;
}

class StoredSettingsRead : public ::testing::TestWithParam<Stored> {};

TEST_P(StoredSettingsRead, BringsValuesIntoRangeAndSpeedsToTheTwoOffered)
{
    const Stored& s = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("_config.ini"));
    // A null text leaves the path empty, which differs from an existing file without content.
    if (s.file) {
        // The QFile lives in this block so that its destructor flushes and closes it before the
        // settings are read.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(s.file);
    }
    const StoredSettings settings(path);
    EXPECT_EQ(settings.highest(), s.highest);
    EXPECT_EQ(settings.baudRate(), s.baudRate);
    EXPECT_EQ(settings.baudRateNeedsRewrite(), s.rewrite);
}

// A readable but unsupported speed and an unreadable one part ways: 9600 reads as 19200 and asks
// for a rewrite, while an empty Baud reads as 2400 and does not. Addresses out of range go to the
// nearer end, 0 to 1 and 300 to 249.
INSTANTIATE_TEST_SUITE_P(Settings, StoredSettingsRead,
                         testing::Values(Stored{"NoFile", nullptr, 1, 2400, false},
                                         Stored{"Stored", "[UpDown]\nAdr=20\n[Radio]\nBaud=19200\n", 20, 19200, false},
                                         Stored{"Slow", "[Radio]\nBaud=2400\n", 1, 2400, false},
                                         Stored{"OtherSpeedReadsAsFast", "[Radio]\nBaud=9600\n", 1, 19200, true},
                                         Stored{"AddressZeroIsOne", "[UpDown]\nAdr=0\n", 1, 2400, false},
                                         Stored{"AddressAboveIs249", "[UpDown]\nAdr=300\n", 249, 2400, false},
                                         Stored{"DamagedValuesReadAsMissing", "[UpDown]\nAdr=x\n[Radio]\nBaud=\n", 1,
                                                2400, false}),
                         [](const testing::TestParamInfo<Stored>& info) { return std::string(info.param.name); });

TEST(StoredSettings, StoresWhereTheyAreReadFrom)
{
    QTemporaryDir dir;
    const StoredSettings settings(dir.filePath(QStringLiteral("_config.ini")));
    ASSERT_TRUE(settings.storeHighest(37));
    ASSERT_TRUE(settings.storeBaudRate(19200));
    // Read through the object that stored them, so a value kept from before the store would show.
    EXPECT_EQ(settings.highest(), 37);
    EXPECT_EQ(settings.baudRate(), 19200);
    // Reads the key directly, past StoredSettings and its limits. The default of 0 differs from
    // the stored number, so a key written under another name or section fails.
    EXPECT_EQ(IniSettings(settings.path()).readInt(QStringLiteral("UpDown"), QStringLiteral("Adr"), 0), 37);
    EXPECT_EQ(IniSettings(settings.path()).readInt(QStringLiteral("Radio"), QStringLiteral("Baud"), 0), 19200);
}

// The list of network converters, whatever its section holds: an entry
// that cannot be taken is left out alone, named with why, and the others
// keep the order of their keys.
struct ListCase {
    const char* name;
    const char* section; // the lines under [SitovePrevodniky]
    // Expected addresses in numeric order of their keys, not in file order.
    QStringList names;
    // Each entry is a key and the reason it was left out. The reasons are compared as full texts,
    // so rewording one means changing the rows below.
    std::vector<NetworkConverterList::Skipped> skipped;
};

void PrintTo(const ListCase& c, std::ostream* os)
{
    *os << c.name;
}

class NetworkConverterSection : public ::testing::TestWithParam<ListCase> {};

TEST_P(NetworkConverterSection, SkipsOnlyTheEntriesThatCannotBeTaken)
{
    const ListCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("_config.ini"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // [Radio] comes first so the test can also see that damage in the converter section leaves
    // another section readable.
    f.write(QByteArray("[Radio]\nBaud=19200\n[SitovePrevodniky]\n") + c.section);
    // Closed before reading, as QFile may still hold the text in its buffer.
    f.close();

    const NetworkConverterList list = StoredSettings(path).networkConverterList();
    EXPECT_EQ(list.names, c.names);
    EXPECT_EQ(list.skipped, c.skipped);
    // The short form must give the same names as the full list, just without the reasons.
    EXPECT_EQ(StoredSettings(path).networkConverters(), c.names);
    EXPECT_EQ(StoredSettings(path).baudRate(), 19200);
}

// The rows below spell these addresses out again inside their section texts, so a change here has
// to be made there too.
const QString first = QStringLiteral("rfc2217://10.0.0.1:2001");
const QString second = QStringLiteral("rfc2217://10.0.0.2:2001");
const QString third = QStringLiteral("rfc2217://[fe80::1]:2001");

// Keys sort as numbers: 10, 2 and 1 in the file come out as 1, 2, 10. Gaps are allowed, but 0, 01
// and x are no place in the order and are skipped, listed sorted although the file has them the
// other way round. A repeated address is skipped under its later key, and the reason names the key
// that was kept. A key given twice keeps its first readable value, so a damaged line before it
// does not count.
INSTANTIATE_TEST_SUITE_P(
    Settings, NetworkConverterSection,
    testing::Values(
        ListCase{"AllGood", "1=\"rfc2217://10.0.0.1:2001\"\n2=\"rfc2217://10.0.0.2:2001\"\n", {first, second}, {}},
        ListCase{"UnquotedSecondKeepsTheThird",
                 "1=\"rfc2217://10.0.0.1:2001\"\n2=rfc2217://10.0.0.2:2001\n3=\"rfc2217://[fe80::1]:2001\"\n",
                 {first, third},
                 {{"2", "je nečitelná"}}},
        ListCase{"NumberIsNoText", "1=5\n2=\"rfc2217://10.0.0.2:2001\"\n", {second}, {{"1", "je nečitelná"}}},
        ListCase{"ControlCharacterInText",
                 "1=\"rfc2217://10.0.0.1:2001\x1b\"\n2=\"rfc2217://10.0.0.2:2001\"\n",
                 {second},
                 {{"1", "je nečitelná"}}},
        ListCase{"QuoteInText",
                 "1=\"rfc2217://10.0.0.1\"2001\"\n2=\"rfc2217://10.0.0.2:2001\"\n",
                 {second},
                 {{"1", "je nečitelná"}}},
        ListCase{
            "GapInTheNumbers", "1=\"rfc2217://10.0.0.1:2001\"\n3=\"rfc2217://10.0.0.2:2001\"\n", {first, second}, {}},
        ListCase{"KeysInTheirOrderNotTheFiles",
                 "10=\"rfc2217://[fe80::1]:2001\"\n2=\"rfc2217://10.0.0.2:2001\"\n1=\"rfc2217://10.0.0.1:2001\"\n",
                 {first, second, third},
                 {}},
        ListCase{"KeysThatAreNoPlace",
                 "x=\"rfc2217://10.0.0.1:2001\"\n01=\"rfc2217://10.0.0.1:2001\"\n0=\"rfc2217://10.0.0.1:2001\"\n"
                 "2=\"rfc2217://10.0.0.2:2001\"\n",
                 {second},
                 {{"0", "nemá pořadové číslo"}, {"01", "nemá pořadové číslo"}, {"x", "nemá pořadové číslo"}}},
        ListCase{"NoNetworkPort",
                 "1=\"COM3\"\n2=\"rfc2217://10.0.0.2:2001\"\n",
                 {second},
                 {{"1", "není adresa síťového převodníku (COM3)"}}},
        ListCase{"Repeated",
                 "1=\"rfc2217://10.0.0.1:2001\"\n2=\"rfc2217://10.0.0.1:2001\"\n3=\"rfc2217://10.0.0.2:2001\"\n",
                 {first, second},
                 {{"2", "opakuje položku 1"}}},
        // Damage and a readable value under one key: the value counts, as
        // for every other key of the file.
        ListCase{"KeyGivenTwice", "1=damaged\n1=\"rfc2217://10.0.0.1:2001\"\n", {first}, {}},
        // Two values under one key: the first counts, as Windows reads the
        // file, and the other is named.
        ListCase{"KeyGivenTwiceWithTwoConverters",
                 "1=\"rfc2217://10.0.0.1:2001\"\n1=\"rfc2217://10.0.0.2:2001\"\n",
                 {first},
                 {{"1", "je v oddílu znovu (rfc2217://10.0.0.2:2001)"}}},
        // Section names are the same whatever the case of their letters.
        ListCase{"SectionAgainInSmallLetters",
                 "1=\"rfc2217://10.0.0.1:2001\"\n[sitoveprevodniky]\n2=\"rfc2217://10.0.0.2:2001\"\n",
                 {first, second},
                 {}},
        ListCase{"Empty", "", {}, {}}),
    [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

TEST(StoredSettings, ReadsAndReplacesASectionWrittenInOtherLetters)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("_config.ini"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Both section names are in small letters, unlike the spelling the code looks for, so reading
    // and replacing each have to ignore case.
    f.write("[sitoveprevodniky]\n1=\"rfc2217://10.0.0.1:2001\"\n[updown]\nAdr=20\n");
    f.close();
    const StoredSettings settings(path);
    EXPECT_EQ(settings.networkConverters(), QStringList{first});
    EXPECT_EQ(settings.highest(), 20);
    ASSERT_TRUE(settings.storeNetworkConverters({second}));
    ASSERT_TRUE(settings.storeHighest(30));
    EXPECT_EQ(settings.networkConverters(), QStringList{second});
    EXPECT_EQ(settings.highest(), 30);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Lowered so that both spellings count as one. A store that added its own section beside the
    // old one would give 2.
    const QByteArray text = f.readAll().toLower();
    EXPECT_EQ(text.count("[sitoveprevodniky]"), 1) << text.toStdString();
    EXPECT_EQ(text.count("[updown]"), 1) << text.toStdString();
}

TEST(StoredSettings, SaysWhichConverterEntryWasLeftOutAndWhy)
{
    // Built by hand, without a file, so the wording is tested apart from the parsing.
    const NetworkConverterList list{{}, {{"2", "je nečitelná"}, {"x", "nemá pořadové číslo"}}};
    // The reason is placed in the middle of the sentence, between the section name and
    // "vynechána", so a new reason has to read as a predicate of "položka".
    EXPECT_EQ(list.notes(), (QStringList{"položka 2 v [SitovePrevodniky] je nečitelná, vynechána",
                                         "položka x v [SitovePrevodniky] nemá pořadové číslo, vynechána"}));
}

// In the settings file's place, something that is not a settings file: it
// reads as damaged whole (every default), reading never blocks or runs on,
// and a store leaves a FIFO alone, also behind a link, and fails; a link is
// neither read nor written through, even to a good settings file.
TEST(StoredSettings, WhatIsNoSettingsFileReadsAsDamagedAndIsNotWrittenTo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("_config.ini"));
    // These values differ from the defaults 1 and 2400 and from an empty list, so reading them
    // where damage is expected cannot go unnoticed.
    const QByteArray stored =
        "[UpDown]\nAdr=57\n[Radio]\nBaud=19200\n[SitovePrevodniky]\n1=\"rfc2217://10.0.0.1:2001\"\n";

    {
        SCOPED_TRACE("FIFO");
        const TrapFifo fifo(path, stored);
        ASSERT_TRUE(fifo.made());
        const StoredSettings settings(path);
        EXPECT_EQ(settings.highest(), 1);
        EXPECT_EQ(settings.baudRate(), 2400);
        EXPECT_TRUE(settings.networkConverterList().names.isEmpty());
        EXPECT_FALSE(settings.storeBaudRate(19200));
        EXPECT_FALSE(settings.storeNetworkConverters({QStringLiteral("rfc2217://10.0.0.2:2001")}));
        // A store that wrote a new file and moved it over the path would have replaced the FIFO.
        EXPECT_TRUE(fifo.stillAFifo());
        EXPECT_FALSE(fifo.baited());
    }
    // The blocks share one path, and QFile::link fails if the name is taken, so each block's
    // object has to go before the next.
    ASSERT_TRUE(QFile::remove(path));

    {
        // Only read: should the store ever go through the link, a test run
        // as root would put a file in the place of /dev/zero. A store
        // through a link is tried on a link to a FIFO below.
        SCOPED_TRACE("link to /dev/zero");
        // /dev/zero never reaches an end, so a reader that goes on until end of file would not
        // return.
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
        const StoredSettings settings(path);
        EXPECT_EQ(settings.highest(), 1);
        EXPECT_EQ(settings.baudRate(), 2400);
        EXPECT_TRUE(settings.networkConverterList().names.isEmpty());
    }
    ASSERT_TRUE(QFile::remove(path));

    {
        SCOPED_TRACE("link to a FIFO");
        const QString fifoPath = dir.filePath(QStringLiteral("fifo"));
        const TrapFifo fifo(fifoPath, stored);
        ASSERT_TRUE(fifo.made());
        ASSERT_TRUE(QFile::link(fifoPath, path));
        const StoredSettings settings(path);
        EXPECT_EQ(settings.highest(), 1);
        EXPECT_FALSE(settings.storeHighest(20));
        // The link must still be there with its old target: the store has neither replaced it by a
        // file nor pointed it elsewhere.
        EXPECT_EQ(QFileInfo(path).symLinkTarget(), fifoPath);
        EXPECT_TRUE(fifo.stillAFifo());
        EXPECT_FALSE(fifo.baited());
    }
    ASSERT_TRUE(QFile::remove(path));

    {
        SCOPED_TRACE("larger than a settings file can be");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The padding brings the file to maxFileSize + 1 bytes, one too many. Its beginning is a
        // good settings file, so the size alone makes it read as damaged.
        f.write(stored + QByteArray(IniSettings::maxFileSize - stored.size() + 1, '\n'));
        f.close();
        const StoredSettings settings(path);
        EXPECT_EQ(settings.highest(), 1);
        EXPECT_EQ(settings.baudRate(), 2400);
        // Damage is dropped when a value is stored, as in any damaged file.
        EXPECT_TRUE(settings.storeHighest(20));
        // The exact size, 16 bytes, shows that the old sections and the padding are gone and that
        // the new value stands alone.
        EXPECT_EQ(QFileInfo(path).size(), QByteArray("[UpDown]\nAdr=20\n").size());
    }
    ASSERT_TRUE(QFile::remove(path));

    {
        // A link is neither read nor written through, whatever it points
        // at: the file behind it stays as it was.
        SCOPED_TRACE("a good settings file behind a link");
        const QString target = dir.filePath(QStringLiteral("elsewhere.ini"));
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(stored);
        f.close();
        ASSERT_TRUE(QFile::link(target, path));
        const StoredSettings settings(path);
        EXPECT_EQ(settings.highest(), 1);
        EXPECT_EQ(settings.baudRate(), 2400);
        EXPECT_TRUE(settings.networkConverters().isEmpty());
        EXPECT_FALSE(settings.storeHighest(20));
        EXPECT_EQ(QFileInfo(path).symLinkTarget(), target);
        // Read directly, the same file gives 57, so the defaults above come from the link and not
        // from the content.
        EXPECT_EQ(StoredSettings(target).highest(), 57);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Compared byte for byte, since a store through the link could keep the address and still
        // rewrite the rest.
        EXPECT_EQ(f.readAll(), stored);
    }
    ASSERT_TRUE(QFile::remove(path));

    {
        SCOPED_TRACE("as large as a settings file can be");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One line break fewer than in the oversized case, exactly maxFileSize bytes, which is
        // still accepted.
        f.write(stored + QByteArray(IniSettings::maxFileSize - stored.size(), '\n'));
        f.close();
        const StoredSettings settings(path);
        EXPECT_EQ(settings.highest(), 57);
        EXPECT_EQ(settings.baudRate(), 19200);
        EXPECT_EQ(settings.networkConverters(), QStringList{"rfc2217://10.0.0.1:2001"});
        EXPECT_TRUE(settings.storeHighest(20));
        // "20" is as long as "57", so the new value itself does not push the file over the limit.
        // A new object reads it back, and the speed must have survived the store as well.
        EXPECT_EQ(StoredSettings(path).highest(), 20);
        EXPECT_EQ(StoredSettings(path).baudRate(), 19200);
    }
}

} // namespace
