#include "units/UnitListFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <windows.h>

// The unit list as Windows saves it: through a temporary file beside the
// list, flushed by name and moved over the old list. Windows lets neither
// happen while a handle is still open on the temporary file, and refuses to
// replace a list that another program holds open without sharing it.

namespace {

const std::vector<UnitRow> first = {{"001", "VOQA", "4.5.0", "20301234"}, {"255", "BYX", "2.1.0", "30100012"}};
const std::vector<UnitRow> second = {{"007", "ZELK", "4.5.0", "20500001"}};

class UnitListOnWindows : public ::testing::Test {
protected:
    // A folder with Czech letters in its name, as a user's Documents may
    // have: the path goes through the wide calls whole.
    void SetUp() override
    {
        ASSERT_TRUE(base.isValid());
        folder = QDir(base.path()).filePath(QStringLiteral("Stavba Říčany – sklad"));
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Files")));
    }
    QString list() const { return folder + QStringLiteral("/Files/Jednotky.dat"); }
    QStringList entries() const
    {
        return QDir(folder + QStringLiteral("/Files"))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir base;
    QString folder;
};

TEST_F(UnitListOnWindows, SavesReplacesAndReloads)
{
    ASSERT_TRUE(saveUnitList(list(), first));
    EXPECT_EQ(loadUnitList(list()).rows, first);
    ASSERT_TRUE(saveUnitList(list(), second));
    const LoadedUnitList reloaded = loadUnitList(list());
    EXPECT_EQ(reloaded.status, LoadStatus::Loaded);
    EXPECT_EQ(reloaded.rows, second);
    // No temporary file is left behind, so none kept a handle either.
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Jednotky.dat")});
}

TEST_F(UnitListOnWindows, AListHeldOpenByAnotherProgramStaysAsItWas)
{
    ASSERT_TRUE(saveUnitList(list(), first));
    // Held as a program that shares reading only holds it: it can be
    // neither replaced nor deleted meanwhile.
    const HANDLE held = ::CreateFileW(reinterpret_cast<const wchar_t*>(list().utf16()), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(saveUnitList(list(), second));
    ::CloseHandle(held);
    EXPECT_EQ(loadUnitList(list()).rows, first);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Jednotky.dat")});
    // Once it lets go, the next save goes through.
    ASSERT_TRUE(saveUnitList(list(), second));
    EXPECT_EQ(loadUnitList(list()).rows, second);
}

} // namespace
