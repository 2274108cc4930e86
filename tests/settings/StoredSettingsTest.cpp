#include "settings/StoredSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

// The stored settings as the window and kavor-cli both read them.

namespace {

struct Stored {
    const char* name;
    const char* file; // nullptr: no file
    int highest;
    int32_t baudRate;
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
    if (s.file) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(s.file);
    }
    const StoredSettings settings(path);
    EXPECT_EQ(settings.highest(), s.highest);
    EXPECT_EQ(settings.baudRate(), s.baudRate);
    EXPECT_EQ(settings.baudRateNeedsRewrite(), s.rewrite);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, StoredSettingsRead,
    testing::Values(Stored{"NoFile", nullptr, 1, 2400, false},
                    Stored{"Stored", "[UpDown]\nAdr=20\n[Radio]\nBaud=19200\n", 20, 19200, false},
                    Stored{"Slow", "[Radio]\nBaud=2400\n", 1, 2400, false},
                    Stored{"OtherSpeedReadsAsFast", "[Radio]\nBaud=9600\n", 1, 19200, true},
                    Stored{"AddressZeroIsOne", "[UpDown]\nAdr=0\n", 1, 2400, false},
                    Stored{"AddressAboveIs249", "[UpDown]\nAdr=300\n", 249, 2400, false},
                    Stored{"DamagedValuesReadAsMissing", "[UpDown]\nAdr=x\n[Radio]\nBaud=\n", 1, 2400, false}),
    [](const testing::TestParamInfo<Stored>& info) { return std::string(info.param.name); });

TEST(StoredSettings, StoresWhereTheyAreReadFrom)
{
    QTemporaryDir dir;
    const StoredSettings settings(dir.filePath(QStringLiteral("_config.ini")));
    ASSERT_TRUE(settings.storeHighest(37));
    ASSERT_TRUE(settings.storeBaudRate(19200));
    EXPECT_EQ(settings.highest(), 37);
    EXPECT_EQ(settings.baudRate(), 19200);
    EXPECT_EQ(IniSettings(settings.path()).readInt(QStringLiteral("UpDown"), QStringLiteral("Adr"), 0), 37);
    EXPECT_EQ(IniSettings(settings.path()).readInt(QStringLiteral("Radio"), QStringLiteral("Baud"), 0), 19200);
}

} // namespace
