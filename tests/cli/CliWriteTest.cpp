#include "CliTestFixture.h"

#include <ostream>

// Writing named settings: what is refused before anything is sent, what is
// refused after the read, and what a write sends.

namespace {

const std::vector<uint8_t> identification{5, 29, 0, 0, 0, 0, 0, 227};
const std::vector<uint8_t> serialNumber{9};
const std::vector<uint8_t> generalRead{21};

struct RefusalCase {
    const char* name;
    QStringList args;
    QString err;
};
void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class CliRefusal : public CliTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(CliRefusal, IsRefusedBeforeAnythingIsSent)
{
    const RefusalCase& c = GetParam();
    saveInstallationList();
    const Run r = run(c.args);
    EXPECT_EQ(r.exit, exitUnitFailed);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    // Not even the port was opened.
    EXPECT_TRUE(bus.events().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliRefusal,
    testing::Values(
        RefusalCase{"UnknownName",
                    {"write", "1", "door_alarm=on"},
                    "kavor-cli: jednotka 001 (VOQA 4.5.0): door_alarm: neznámé nastavení\n"
                    "kavor-cli: jednotka 001 (VOQA 4.5.0): nic neodesláno\n"},
        RefusalCase{"ValueOutOfRange",
                    {"write", "2", "time_limit_min=100"},
                    "kavor-cli: jednotka 002 (VOQI 1.5.0): time_limit_min: hodnota musí být celé číslo od 10 do 90 "
                    "po 10, ne „100“\n"
                    "kavor-cli: jednotka 002 (VOQI 1.5.0): nic neodesláno\n"},
        RefusalCase{"ValueBetweenSteps",
                    {"write", "2", "time_limit_min=55"},
                    "kavor-cli: jednotka 002 (VOQI 1.5.0): time_limit_min: hodnota musí být celé číslo od 10 do 90 "
                    "po 10, ne „55“\n"
                    "kavor-cli: jednotka 002 (VOQI 1.5.0): nic neodesláno\n"},
        RefusalCase{"SettingOfAnotherBand",
                    {"write", "4", "pin_code=on"},
                    "kavor-cli: jednotka 004 (VOQA 4.1.0): pin_code: VOQA má toto nastavení až od firmwaru 4.5.0\n"
                    "kavor-cli: jednotka 004 (VOQA 4.1.0): nic neodesláno\n"},
        RefusalCase{"SettingOfAnotherType",
                    {"write", "3", "brightness=2"},
                    "kavor-cli: jednotka 003 (ZELK 1.0.0): brightness: ZELK toto nastavení nemá\n"
                    "kavor-cli: jednotka 003 (ZELK 1.0.0): nic neodesláno\n"},
        RefusalCase{"OnOffAsNumber",
                    {"write", "1", "door_contact=1"},
                    "kavor-cli: jednotka 001 (VOQA 4.5.0): door_contact: hodnota musí být on nebo off, ne „1“\n"
                    "kavor-cli: jednotka 001 (VOQA 4.5.0): nic neodesláno\n"},
        // Every bad setting is named, also when good ones come between.
        RefusalCase{"SeveralAtOnce",
                    {"write", "3", "modules=5", "unique_access=on", "modules=2"},
                    "kavor-cli: jednotka 003 (ZELK 1.0.0): modules: hodnota musí být celé číslo od 0 do 4, ne „5“\n"
                    "kavor-cli: jednotka 003 (ZELK 1.0.0): modules: zadáno víckrát\n"
                    "kavor-cli: jednotka 003 (ZELK 1.0.0): nic neodesláno\n"}),
    caseName<RefusalCase>);

TEST_F(CliTest, WriteReadsChangesWritesAndReadsBack)
{
    saveInstallationList();
    configOf(1) = {0xDC}; // door contact, alarm sound and idle LED on
    const Run r = run({"write", "1", "door_contact=off"});

    ASSERT_EQ(r.exit, exitOk) << r.err.toStdString();
    // Switching the door contact off switches the alarm sound off with it,
    // as the panel's rule does: only the LED's bit stays clear.
    const std::vector<uint8_t> request{20, 51, 51, 51, 51, 254, 54};
    // The unit is identified three times (the same reply twice more
    // confirms it), its serial number asked, its configuration read,
    // written and read back.
    EXPECT_EQ(requestsTo(1), (std::vector<std::vector<uint8_t>>{identification, identification, identification,
                                                                serialNumber, generalRead, request, generalRead}));
    EXPECT_EQ(configOf(1), std::vector<uint8_t>{254});
    EXPECT_EQ(r.out, "door_contact=off\nbutton_input1=off\nbutton_input2=off\ntoggle_mode=off\nalarm_sound=off\n"
                     "idle_led_blink=on\nwiegand32=off\npin_code=off\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(bus.openLines(), 0);
}

// What the panel would not let one do is refused once the read shows the
// unit's state, and nothing is written.
TEST_F(CliTest, WriteAgainstThePanelsRuleIsRefusedAfterTheRead)
{
    saveInstallationList();
    const Run r = run({"write", "2", "ban_time_limit=on", "repeat_entry_ban=off"});

    EXPECT_EQ(r.exit, exitUnitFailed);
    EXPECT_EQ(r.err, "kavor-cli: jednotka 002 (VOQI 1.5.0): ban_time_limit=on: vyžaduje repeat_entry_ban=on\n"
                     "kavor-cli: jednotka 002 (VOQI 1.5.0): nic nezapsáno\n");
    EXPECT_EQ(requestsTo(2), (std::vector<std::vector<uint8_t>>{identification, identification, identification,
                                                                serialNumber, generalRead}));
    EXPECT_EQ(configOf(2), (std::vector<uint8_t>{53, 1}));
}

// The unit list may be older than the bus: a unit of another type at the
// address is not written with the list's layout.
TEST_F(CliTest, WriteToAUnitThatChangedSinceTheScanIsRefused)
{
    saveInstallationList();
    *bus.device(3, 4) = SimDevice::unit(4, "KR6 ", 0x31, 7, {0x1F});
    const Run r = run({"write", "4", "door_contact=on"});

    EXPECT_EQ(r.exit, exitUnitFailed);
    EXPECT_EQ(r.err, "kavor-cli: jednotka 004 (VOQA 4.1.0): na adrese je teď KR06 3.1.0, nic nezapsáno\n");
    EXPECT_EQ(requestsTo(4),
              (std::vector<std::vector<uint8_t>>{identification, identification, identification, serialNumber}));
    EXPECT_EQ(configOf(4), std::vector<uint8_t>{0x1F});
}

TEST_F(CliTest, WriteTheUnitDoesNotConfirmFails)
{
    saveInstallationList();
    bus.device(3, 2)->writeStatus = 1;
    const Run r = run({"write", "2", "single_relay=on"});

    EXPECT_EQ(r.exit, exitUnitFailed);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kavor-cli: jednotka 002 (VOQI 1.5.0): Konfigurace jednotky nepotvrzena.\n");
    // Not read back: there is nothing to confirm.
    EXPECT_EQ(requestsTo(2).size(), 6u);
}

// The converter unplugged during a scan: the scan ends at once, says why,
// and the port is released.
TEST_F(CliTest, LineLostDuringAScanEndsIt)
{
    bus.port(3)->vanishAfterBytes = 1 + 8 + 1 + 8 + 1 + 1 + 1;
    const Run r = run({"scan", "--to", "9", "--port", "COM3", "--save"});

    EXPECT_EQ(r.exit, exitNoPort);
    EXPECT_EQ(r.err, "kavor-cli: vyhledávání jednotek přerušeno: port COM3: zařízení bylo odpojeno nebo se "
                     "přerušilo spojení (podrobnosti: device removed)\n");
    EXPECT_EQ(bus.openLines(), 0);
    EXPECT_FALSE(QFile::exists(unitsFilePath()));
}

// Ctrl+C during a scan: the request under way ends at its next wait, no
// further address is polled, the port is released, and the saved list
// stays as it was.
TEST_F(CliTest, CtrlCDuringAScanEndsItAndReleasesThePort)
{
    saveInstallationList();
    const QByteArray listBefore = [] {
        QFile f(unitsFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    onProgress = [this](const QString& text) {
        if (text == QLatin1String("adresa 3/200"))
            interruptRequested = true;
    };
    const Run r = run({"scan", "--to", "200", "--save", "--port", "COM3"});

    EXPECT_EQ(r.exit, exitInterrupted);
    EXPECT_EQ(r.err, "kavor-cli: vyhledávání jednotek přerušeno klávesami Ctrl+C\n");
    EXPECT_EQ(bus.openLines(), 0);
    EXPECT_EQ(bus.events().back().kind, SimBus::Event::Kind::Close);
    std::vector<int> addresses;
    for (const auto& [byte, parity] : wire())
        if (parity == Parity::Mark)
            addresses.push_back(byte);
    // Each unit's identification is asked three times; the abort comes while
    // the line is watched to be quiet before address 3, which never goes out.
    EXPECT_EQ(addresses, (std::vector<int>{0, 1, 1, 1, 1, 2, 2, 2, 2}));
    // The units found before are shown; the list on disk is the old one.
    EXPECT_TRUE(r.out.endsWith("002     VOQI  1.5.0     20420077\n")) << r.out.toStdString();
    QFile f(unitsFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), listBefore);
}

} // namespace
