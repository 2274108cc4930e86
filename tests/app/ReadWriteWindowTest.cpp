/*
 * Drives the configuration window on a simulated serial bus and checks the bytes sent, the panel
 * values and the message shown when a unit is read or written. Typically a test builds a
 * ReadWriteWindow, which scans and selects the unit, and then clicks read or write. The click
 * returns when the exchange has ended, so results can be checked straight after it. Reply faults
 * are set on the unit before the window is built; a swapped unit or a dead port is set up after
 * the scan, which needs both working. Expected traffic is built with addressed() and compared with
 * parity included.
 */
#include "app/KavorConfig1.h"
#include "sim/SimBus.h"
#include "support/AppFixture.h"
#include "widgets/ModelListView.h"
#include "widgets/UpDown.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Kind = SimBus::Event::Kind;
using Bytes = std::vector<std::pair<uint8_t, Parity>>;

// The window on a simulated bus with a converter and one unit, scanned and
// the unit selected.
struct ReadWriteWindow {
    // The order of these members matters: they are destroyed from the bottom up, so the window
    // goes first, while the bus it was given, the message recorder and the work folder still
    // exist.
    TempWorkDir work;
    MessageRecorder messages;
    SimBus bus;
    std::unique_ptr<THlavni1> w;
    // Belongs to the window and is valid only as long as w is; the constructor sets it once the
    // window is shown.
    ConfigPanels* p = nullptr;
    uint8_t address = 0;

    // The unit is copied into the bus, so later changes must go through unit() and not through the
    // object passed in. When the constructor is done the unit is selected and the records are
    // empty: a test counts only its own messages and bytes.
    explicit ReadWriteWindow(const SimDevice& unit) : address(unit.address)
    {
        bus.addPort(3, {SimDevice::converter(), unit});
        w = std::make_unique<THlavni1>(bus);
        showAndSettle(*w);
        p = w->panels;
        w->UpDownAdresa->setPosition(unit.address);
        w->btnHledatJednotky->click();
        select();
        messages.messages.clear();
        bus.clearEvents();
    }

    // Finds the row by its caption read as a number, so leading zeros make no difference, and does
    // what a click on the list does: it marks the row and then runs the window's own selection
    // handler.
    void select()
    {
        for (int i = 0; i < w->jednotkyView->rowCount(); ++i)
            if (w->jednotkyView->caption(i).toInt() == address) {
                w->jednotkyView->selectRow(i);
                w->vyberJednotkyView();
                return;
            }
        // This marks the test as failed but does not stop it, so the checks that follow run with
        // no unit selected and may fail as a consequence.
        ADD_FAILURE() << "unit not listed";
    }

    SimDevice& unit() { return *bus.device(3, address); }
    // The bytes port 3 has received since the last clearEvents(), each with its parity, in the
    // order they were sent.
    Bytes sent() const { return bus.bytesReceived(3); }
    std::pair<MessageIcon, QString> lastMessage() const
    {
        // With no message recorded this gives an error with an empty text. No expected pair looks
        // like that, so a message that never came fails the comparison instead of reading from an
        // empty list.
        return messages.messages.empty() ? std::pair<MessageIcon, QString>{MessageIcon::Error, QString()}
                                         : messages.messages.back();
    }
    // The state the window has to return to after an exchange, whether it succeeded or failed: no
    // serial block held, no line open, the bus not busy and both buttons usable for another try.
    void expectPortReleasedAndButtonsBack()
    {
        EXPECT_EQ(w->bus().blockSerial, nullptr);
        EXPECT_EQ(bus.openLines(), 0);
        EXPECT_FALSE(w->bus().busy());
        EXPECT_TRUE(w->btnZapis->isEnabled());
        EXPECT_TRUE(w->btnCteni->isEnabled());
    }
};

// Only the first byte, the address, carries mark parity; the data bytes carry space parity, which
// is how units on a shared line tell an address from data. Example: address 1 with {21} gives 1
// with mark, then 21 with space, two bytes in all.
Bytes addressed(uint8_t address, const std::vector<uint8_t>& data)
{
    Bytes bytes{{address, Parity::Mark}};
    for (uint8_t b : data)
        bytes.emplace_back(b, Parity::Space);
    return bytes;
}

// One unit of each type and firmware band: what a read sends and shows, and
// what writing the panel straight back sends.
struct TypeCase {
    // Also becomes the last part of the test's name, so it must be unique in the suite and hold
    // only characters GoogleTest accepts there.
    const char* name;
    SimDevice unit;
    uint8_t readCommand;
    std::vector<std::pair<Setting, int>> shown; // settings the read sets; every other box stays clear
    // The command, the configuration bytes and the closing check byte. The address is left out,
    // since addressed() puts it in front.
    std::vector<uint8_t> writeRequest;
};

// Lets GoogleTest print a failing case by its name; without it the parameter would be dumped as
// raw bytes.
std::ostream& operator<<(std::ostream& os, const TypeCase& c)
{
    return os << c.name;
}

// Holds no state of its own: each case builds its window in the test body, because the window
// needs the unit from the parameter.
class EveryType : public ::testing::TestWithParam<TypeCase> {};

} // namespace

// Reads the unit, then writes the untouched panel back. The second half depends on the first,
// since the panel must hold what the unit holds for the write to leave the configuration as it
// was.
TEST_P(EveryType, ReadShowsTheUnitAndWritingItBackSendsTheSameBytes)
{
    const TypeCase& c = GetParam();
    ReadWriteWindow t(c.unit);
    ASSERT_TRUE(t.w->btnCteni->isEnabled());
    // Every box of every panel is cleared by a read, hidden panels too.
    t.p->checkBoxZelkAktivace->setChecked(c.unit.ident != "ZLK ");
    // A VOQ unit gets only the ZELK box ticked, a ZLK unit only the VOQA box and the others both,
    // so there is at least one tick on another type's panel for the read to clear.
    t.p->checkBoxVoqaTlac2->setChecked(c.unit.ident != "VOQ ");

    t.w->btnCteni->click();
    // The unit is asked who it is, three times (the same reply twice more
    // confirms it), before it is read: no panel shows another type's bytes.
    Bytes identified = addressed(t.address, BusLink::identificationRequest);
    // The first request is already in the list, so two more and then the two bytes with command 9
    // follow: 9 + 9 + 9 + 2 = 29 bytes before any read request.
    for (const Bytes& part : {addressed(t.address, BusLink::identificationRequest),
                              addressed(t.address, BusLink::identificationRequest), addressed(t.address, {9})})
        identified.insert(identified.end(), part.begin(), part.end());
    Bytes expectedRead = identified;
    const Bytes readRequest = addressed(t.address, {c.readCommand});
    expectedRead.insert(expectedRead.end(), readRequest.begin(), readRequest.end());
    EXPECT_EQ(t.sent(), expectedRead);
    EXPECT_EQ(t.lastMessage(),
              std::make_pair(MessageIcon::Information,
                             QStringLiteral("Načtení aktuální konfigurace jednotky proběhlo úspěšně.")));
    // Starts from what the panel holds now and resets only the boxes. A number setting that the
    // case does not list is therefore compared with itself: list a number in shown to have it
    // checked.
    ConfigValues expected = t.p->values();
    for (int i = 0; i < checkBoxCount; ++i)
        expected.v[size_t(i)] = 0;
    for (const auto& [setting, value] : c.shown)
        expected[setting] = value;
    EXPECT_EQ(t.p->values().v, expected.v);
    // The texts beside the up-downs must follow a read too. The limit is shown as ten times its
    // position, so position 5 reads 50, while the module count is shown as it is.
    EXPECT_EQ(t.p->editVoqiOmezeni->text(), QString::number(t.p->UpDownVoqiOmezeni->position() * 10));
    EXPECT_EQ(t.p->editZelkPocetMod->text(), QString::number(t.p->UpDownZelkPocetMod->position()));
    t.expectPortReleasedAndButtonsBack();

    // Copied before the write, so that the comparison below is with what the unit held and not
    // with what it holds by then.
    const std::vector<uint8_t> before = t.unit().config;
    t.bus.clearEvents();
    t.w->btnZapis->click();
    // The same identification before anything is written to it, what it
    // holds now read whole, and the write read back.
    Bytes expectedSent = identified;
    for (const Bytes& part : {readRequest, addressed(t.address, c.writeRequest), readRequest})
        expectedSent.insert(expectedSent.end(), part.begin(), part.end());
    EXPECT_EQ(t.sent(), expectedSent);
    EXPECT_EQ(t.lastMessage(),
              std::make_pair(MessageIcon::Information, QStringLiteral("Konfigurace jednotky proběhla úspěšně.")));
    // This also covers bits that no box shows. 0x1E has four clear bits, and at firmware 4.5 four
    // boxes are ticked for them, but at 4.3 and 4.1 only two; the byte written is still 30, so the
    // other two bits were kept.
    EXPECT_EQ(t.unit().config, before);
    t.expectPortReleasedAndButtonsBack();
}

namespace {

// The firmware byte holds one version digit in each half: 0x45 is shown as 4.5.0 and 0x15 as
// 1.5.0.
SimDevice unitWith(uint8_t address, const char* ident, uint8_t firmware, std::vector<uint8_t> config)
{
    return SimDevice::unit(address, ident, firmware, 100, std::move(config));
}

} // namespace

// In a write request the bytes after the command add up to a multiple of 256: for Voqa450, 51 * 4
// + 30 + 22 = 256, and for Voqi120, 51 * 4 + 53 + 255 = 512. Command 20 carries five bytes before
// the check byte, with 51 filling the places in front of a shorter configuration: four for one
// byte, three for two, two for three. Commands 8, 18 and 11 carry the single configuration byte
// without filling. For the VOQI, 53 is 32 + 16 + 5: the low four bits give limit 5, and the clear
// bits 128 and 64 tick the ban and time-limit boxes.
INSTANTIATE_TEST_SUITE_P(
    ConfigWindow, EveryType,
    ::testing::Values(
        TypeCase{"Voqa450",
                 unitWith(1, "VOQ ", 0x45, {0x1E}),
                 21,
                 {{Setting::VoqaPin, 1}, {Setting::VoqaWgd, 1}, {Setting::VoqaKont, 1}, {Setting::VoqaLed, 1}},
                 {20, 51, 51, 51, 51, 30, 22}},
        TypeCase{"Voqa430",
                 unitWith(2, "VOQ ", 0x43, {0x1E}),
                 21,
                 {{Setting::VoqaKont, 1}, {Setting::VoqaLed, 1}},
                 {20, 51, 51, 51, 51, 30, 22}},
        TypeCase{"Voqa410",
                 unitWith(3, "VOQ ", 0x41, {0x1E}),
                 10,
                 {{Setting::VoqaKont, 1}, {Setting::VoqaLed, 1}},
                 {8, 30, 226}},
        TypeCase{"Voqi150",
                 unitWith(4, "VQI ", 0x15, {53, 1}),
                 21,
                 {{Setting::VoqiZakaz, 1}, {Setting::VoqiOmezeni, 1}, {Setting::VoqiLimit, 5}, {Setting::VoqiPin, 1}},
                 {20, 51, 51, 51, 53, 1, 49}},
        TypeCase{"Voqi120",
                 unitWith(5, "VQI ", 0x12, {53}),
                 21,
                 {{Setting::VoqiZakaz, 1}, {Setting::VoqiOmezeni, 1}, {Setting::VoqiLimit, 5}},
                 {20, 51, 51, 51, 51, 53, 255}},
        TypeCase{"Voqi100",
                 unitWith(6, "VQI ", 0x10, {53}),
                 19,
                 {{Setting::VoqiZakaz, 1}, {Setting::VoqiOmezeni, 1}, {Setting::VoqiLimit, 5}},
                 {18, 53, 203}},
        TypeCase{"Zelk",
                 unitWith(7, "ZLK ", 0x10, {74, 0}),
                 21,
                 {{Setting::ZelkDeaktivace, 1}, {Setting::ZelkInvRele, 1}, {Setting::ZelkModules, 2}},
                 {20, 51, 51, 51, 74, 0, 29}},
        TypeCase{"Kr06At320",
                 unitWith(8, "KR6 ", 0x32, {11}),
                 21,
                 {{Setting::Kr06Rele, 1}, {Setting::Kr06Brightness, 4}},
                 {20, 51, 51, 51, 51, 11, 41}},
        TypeCase{"Kr06At305",
                 unitWith(9, "KR65", 0x30, {11}),
                 12,
                 {{Setting::Kr06Rele, 1}, {Setting::Kr06Brightness, 4}},
                 {11, 11, 245}},
        TypeCase{"Oxf",
                 unitWith(10, "OXF ", 0x12, {1, 144, 6}),
                 21,
                 {{Setting::OxfBrightness, 6}, {Setting::OxfTime, 3}},
                 {20, 51, 51, 1, 144, 6, 3}}),
    [](const ::testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.name); });

namespace {

// A fault in the unit's reply to a read and the UTF-8 text the user must then see.
struct ReplyFaultCase {
    const char* name;
    SimFault fault;
    const char* message;
};

class ReadFaults : public ::testing::TestWithParam<ReplyFaultCase> {};
// In order: test name, fault in the reply to the write, status byte the unit answers with,
// expected icon and expected text. The status is left empty where the fault itself decides the
// outcome.
class WriteReplies : public ::testing::TestWithParam<
                         std::tuple<const char*, SimFault, std::optional<uint8_t>, MessageIcon, const char*>> {};

// A write whose request went out and whose outcome is not known.
const char* const unknownWrite = "Konfigurace jednotky se nezdařila: jednotka zápis nepotvrdila; jednotka ale mohla "
                                 "novou konfiguraci přijmout, přečtěte ji znovu.";

// cutAfter is the number of reply bytes that still arrive when the kind is CutShort: 1 lets only
// the acknowledgement through, 2 also the first configuration byte, 3 also the second but not the
// checksum.
SimFault fault(SimFault::Kind kind, int cutAfter = 2)
{
    SimFault f{kind};
    f.cutAfter = cutAfter;
    return f;
}

// Nothing of a reply may reach the panel before the whole of it has arrived and its checksum fits.
TEST_P(ReadFaults, LeaveThePanelAsItWas)
{
    SimDevice unit = unitWith(1, "VQI ", 0x15, {0, 0});
    unit.readFault = GetParam().fault;
    ReadWriteWindow t(unit);
    // One box on the unit's own panel and one on another, because a successful read clears the
    // boxes of every panel. A read that cleared them too early would show up in either place.
    t.p->checkBoxVoqiRele->setChecked(true);
    t.p->checkBoxKr06Led->setChecked(true);
    const ConfigValues before = t.p->values();

    t.w->btnCteni->click();
    EXPECT_EQ(t.lastMessage(), std::make_pair(MessageIcon::Error, QString::fromUtf8(GetParam().message)));
    EXPECT_EQ(t.messages.messages.size(), 1u);
    EXPECT_EQ(t.p->values().v, before.v);
    t.expectPortReleasedAndButtonsBack();
}

// Only BadSum has its own text: there the reply came in full and does not add up. In the other
// cases the reply is wrong or incomplete, and the user is told just that the read failed.
INSTANTIATE_TEST_SUITE_P(
    ConfigWindow, ReadFaults,
    ::testing::Values(
        ReplyFaultCase{"WrongAck", fault(SimFault::Kind::WrongAck), "Čtení konfigurace jednotky se nezdařilo."},
        ReplyFaultCase{"Silent", fault(SimFault::Kind::Silent), "Čtení konfigurace jednotky se nezdařilo."},
        ReplyFaultCase{"SilentAfterC1", fault(SimFault::Kind::CutShort, 2), "Čtení konfigurace jednotky se nezdařilo."},
        ReplyFaultCase{"NoChecksumByte", fault(SimFault::Kind::CutShort, 3),
                       "Čtení konfigurace jednotky se nezdařilo."},
        ReplyFaultCase{"BadSum", fault(SimFault::Kind::BadSum), "Neplatný kontrolní součet přijatých dat."}),
    [](const ::testing::TestParamInfo<ReplyFaultCase>& info) { return std::string(info.param.name); });

// The names in the binding follow the order of the tuple, so a change to one needs the same change
// in the other. The panel must stay as it is even after a successful write, so that the user can
// go on from the same settings.
TEST_P(WriteReplies, AreReportedAndChangeNothingInThePanel)
{
    const auto& [name, writeFault, status, icon, message] = GetParam();
    SimDevice unit = unitWith(1, "ZLK ", 0x10, {0, 0});
    unit.writeFault = writeFault;
    unit.writeStatus = status;
    ReadWriteWindow t(unit);
    t.p->checkBoxZelkJedinecny->setChecked(true);
    const ConfigValues before = t.p->values();

    t.w->btnZapis->click();
    EXPECT_EQ(t.lastMessage(), std::make_pair(icon, QString::fromUtf8(message)));
    EXPECT_EQ(t.messages.messages.size(), 1u);
    EXPECT_EQ(t.p->values().v, before.v);
    t.expectPortReleasedAndButtonsBack();
}

// Status 170 alone counts as success here. Status 0 means the unit found the checksum wrong, and 1
// and 255 are reported as not confirmed. In these cases the unit did answer; in the last three no
// valid answer came, so the text has to say that the write may have been taken.
INSTANTIATE_TEST_SUITE_P(
    ConfigWindow, WriteReplies,
    ::testing::Values(std::make_tuple("Accepted", SimFault{}, std::optional<uint8_t>(170), MessageIcon::Information,
                                      "Konfigurace jednotky proběhla úspěšně."),
                      std::make_tuple("Status0", SimFault{}, std::optional<uint8_t>(0), MessageIcon::Error,
                                      "Neplatný kontrolní součet odeslaných dat."),
                      std::make_tuple("Status1", SimFault{}, std::optional<uint8_t>(1), MessageIcon::Error,
                                      "Konfigurace jednotky nepotvrzena."),
                      std::make_tuple("Status255", SimFault{}, std::optional<uint8_t>(255), MessageIcon::Error,
                                      "Konfigurace jednotky nepotvrzena."),
                      std::make_tuple("Ack253", fault(SimFault::Kind::WrongAck), std::optional<uint8_t>(),
                                      MessageIcon::Error, unknownWrite),
                      std::make_tuple("Silent", fault(SimFault::Kind::Silent), std::optional<uint8_t>(),
                                      MessageIcon::Error, unknownWrite),
                      std::make_tuple("AckThenSilent", fault(SimFault::Kind::CutShort, 1), std::optional<uint8_t>(),
                                      MessageIcon::Error, unknownWrite)),
    [](const auto& info) { return std::string(std::get<0>(info.param)); });

// The window still has the VOQA from its scan as the chosen unit, so only the identification
// before the write can show that another type now answers at the address.
TEST(ConfigWindow, WriteRefusesAUnitThatNowAnswersAsAnotherType)
{
    ReadWriteWindow t(unitWith(1, "VOQ ", 0x45, {0x1E}));
    // Since the scan a VOQI took the VOQA's address.
    t.unit().ident = "VQI ";
    // The firmware and the two configuration bytes are changed along with the type, so the device
    // is a complete VOQI 1.5.0, the name the message must give.
    t.unit().firmware = 0x15;
    t.unit().config = {53, 1};
    t.w->btnZapis->click();
    EXPECT_EQ(t.lastMessage(),
              std::make_pair(MessageIcon::Error,
                             QStringLiteral("Jednotka 001 (VOQA 4.5.0): na adrese je teď VOQI 1.5.0, nic nezapsáno.")));
    EXPECT_EQ(t.unit().config, (std::vector<uint8_t>{53, 1}));
    // A write that went through would come to 41 bytes: these 29, a read of 2, the request of 8
    // and the reading back of 2.
    EXPECT_EQ(t.bus.bytesReceived(3).size(),
              9u + 9u + 9u + 2u); // the identification three times and the serial number only
    t.expectPortReleasedAndButtonsBack();
}

// A read is no different: the VOQI's bytes are never shown in the VOQA's
// panel.
TEST(ConfigWindow, ReadRefusesAUnitThatNowAnswersAsAnotherType)
{
    ReadWriteWindow t(unitWith(1, "VOQ ", 0x45, {0x1E}));
    t.unit().ident = "VQI ";
    t.unit().firmware = 0x15;
    t.unit().config = {53, 1};
    // A box ticked by hand, so that a panel cleared before the refusal would differ from the
    // values saved below.
    t.p->checkBoxVoqaKont->setChecked(true);
    const ConfigValues before = t.p->values();
    t.w->btnCteni->click();
    EXPECT_EQ(
        t.lastMessage(),
        std::make_pair(MessageIcon::Error,
                       QStringLiteral("Jednotka 001 (VOQA 4.5.0): na adrese je teď VOQI 1.5.0, nic nepřečteno.")));
    EXPECT_EQ(t.p->values().v, before.v);
    EXPECT_EQ(t.bus.bytesReceived(3).size(), 9u + 9u + 9u + 2u); // no read request went out
    t.expectPortReleasedAndButtonsBack();
}

// When the user clears a box that another one needs, the dependent is cleared with it. A read
// instead shows the bits as the unit holds them, so the dependent can stay ticked while it is
// disabled.
TEST(ConfigWindow, ReadRulesCanLeaveADependentBoxCheckedButDisabled)
{
    // VOQA: the door-contact bit set (box clear), the alarm bit clear.
    {
        // 0xFF - 2 leaves only bit 1 clear, and a clear bit ticks its box, so only the alarm box
        // ends up ticked.
        ReadWriteWindow t(unitWith(1, "VOQ ", 0x45, {0xFF - 2}));
        t.w->btnCteni->click();
        EXPECT_FALSE(t.p->checkBoxVoqaKont->isChecked());
        EXPECT_TRUE(t.p->checkBoxVoqaAlarm->isChecked());
        EXPECT_FALSE(t.p->checkBoxVoqaAlarm->isEnabled());
    }
    // VOQI: the ban bit set (box clear), the time-limit bit clear, limit 15.
    {
        // The sum is 191, which leaves only bit 64, the time limit, clear. The low four bits give
        // 15, more than the up-down takes, so it keeps position 9 and its text reads 90. The limit
        // controls stay enabled because the time-limit box is ticked, even though that box is
        // itself disabled.
        ReadWriteWindow t(unitWith(1, "VQI ", 0x12, {128 + 32 + 16 + 15}));
        t.w->btnCteni->click();
        EXPECT_FALSE(t.p->checkBoxVoqiZakaz->isChecked());
        EXPECT_TRUE(t.p->checkBoxVoqiOmezeni->isChecked());
        EXPECT_FALSE(t.p->checkBoxVoqiOmezeni->isEnabled());
        EXPECT_TRUE(t.p->UpDownVoqiOmezeni->isEnabled());
        EXPECT_TRUE(t.p->editVoqiOmezeni->isEnabled());
        EXPECT_EQ(t.p->editVoqiOmezeni->text(), "90") << "the up-down's own position, not the 15 received";
    }
    // KR06 and OXF: track bars keep decoded values inside their ranges.
    {
        ReadWriteWindow t(unitWith(1, "KR6 ", 0x31, {24}));
        t.w->btnCteni->click();
        EXPECT_EQ(t.p->trackBarJas->value(), 6);
        EXPECT_FALSE(t.p->checkBoxKr06Rele->isChecked());
    }
    // The first configuration takes the two track bars to 0 and 1, the second to 6 and 5, so
    // values are held in at both ends.
    for (const auto& [config, brightness, time] : {std::make_tuple(std::vector<uint8_t>{9, 47, 2}, 0, 1),
                                                   std::make_tuple(std::vector<uint8_t>{0, 0xA0, 0x0F}, 6, 5)}) {
        ReadWriteWindow t(unitWith(1, "OXF ", 0x12, config));
        t.w->btnCteni->click();
        EXPECT_EQ(t.p->trackBarJasOxf->value(), brightness);
        EXPECT_EQ(t.p->trackBarDobaOxf->value(), time);
    }
}

TEST(ConfigWindow, PortThatCannotBeOpenedSendsNothing)
{
    for (bool reading : {true, false}) {
        ReadWriteWindow t(unitWith(1, "VOQ ", 0x45, {0xFF}));
        // Closed off only after the window is built, because the scan in the constructor has to
        // open this port.
        t.bus.port(3)->opens = false;
        t.bus.port(3)->openFailure = LineFailure::AccessDenied;
        (reading ? t.w->btnCteni : t.w->btnZapis)->click();
        // Why, as a second line: here the port's device refuses access, so
        // the user is told which group to join.
        EXPECT_EQ(t.messages.texts(),
                  QStringList{"Chyba otevření seriového portu.\n"
                              "port COM3: přístup k zařízení byl odepřen (podrobnosti: cannot open)\n"
                              "Uživatel musí být členem skupiny „dialout“, které zařízení patří: "
                              "sudo usermod -aG dialout $USER; změna platí po novém přihlášení."});
        EXPECT_EQ(t.bus.countEvents(Kind::Byte), 0);
        t.expectPortReleasedAndButtonsBack();
    }
}

TEST(ConfigWindow, UnplugDuringAnExchangeEndsItWithOneMessage)
{
    struct Case {
        bool reading;
        // Counted from the click, address bytes included. A write sends 29 bytes to identify the
        // unit, 2 to read it (31 so far) and 8 for the request. So 8 falls in the first question,
        // 30 between the two bytes of the read, 31 + 3 inside the request and 31 + 8 right at its
        // end. If the exchange before the request changes length, these numbers must change with
        // it.
        int vanishAfter;
        const char* message;
    } cases[] = {
        // Gone after the address byte: the port cannot be opened again for
        // the data. The line's error is worded as everywhere else.
        {true, 1,
         "Čtení konfigurace jednotky se nezdařilo: port COM3: zařízení bylo odpojeno nebo se přerušilo spojení "
         "(podrobnosti: device removed)."},
        // Gone after the request: a lost line, not a silent unit.
        {true, 2,
         "Čtení konfigurace jednotky se nezdařilo: port COM3: zařízení bylo odpojeno nebo se přerušilo spojení "
         "(podrobnosti: device removed)."},
        // A write first asks the unit who it is, three times (9 bytes each),
        // its serial number (2) and what it holds now (2). Gone during the
        // first question: nothing was written.
        {false, 8,
         "Konfigurace jednotky se nezdařila: port COM3: zařízení bylo odpojeno nebo se přerušilo spojení "
         "(podrobnosti: device removed)."},
        // Gone during the read of what it holds now: nothing was written,
        // and it is the write that failed.
        {false, 30,
         "Konfigurace jednotky se nezdařila: port COM3: zařízení bylo odpojeno nebo se přerušilo spojení "
         "(podrobnosti: device removed)."},
        // Gone in the middle of the write request.
        {false, 31 + 3,
         "Konfigurace jednotky se nezdařila: port COM3: zařízení bylo odpojeno nebo se přerušilo spojení "
         "(podrobnosti: device removed)."},
        // Gone once the whole request is out: the unit may have taken it.
        {false, 31 + 8,
         "Konfigurace jednotky se nezdařila: port COM3: zařízení bylo odpojeno nebo se přerušilo spojení "
         "(podrobnosti: device removed); jednotka ale mohla novou konfiguraci přijmout, přečtěte ji znovu."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vanishAfter);
        ReadWriteWindow t(unitWith(1, "VOQ ", 0x45, {0xFF}));
        // Set after the scan, so that the bytes of the scan are not taken for those of the
        // exchange.
        t.bus.port(3)->vanishAfterBytes = c.vanishAfter;
        (c.reading ? t.w->btnCteni : t.w->btnZapis)->click();
        ASSERT_EQ(t.messages.messages.size(), 1u);
        EXPECT_EQ(t.lastMessage().first, MessageIcon::Error);
        EXPECT_EQ(t.lastMessage().second, QString::fromUtf8(c.message));
        t.expectPortReleasedAndButtonsBack();
    }
}

TEST(ConfigWindow, NothingElseStartsWhileTheMessageIsOpenWithThePort)
{
    SimDevice a = unitWith(1, "VOQ ", 0x45, {0xFF});
    ReadWriteWindow t(a);
    // The unit held 0xFF, with no bit clear, when it was scanned. The new byte has clear bits, so
    // the box checked at the end can only have been ticked by this read.
    t.bus.device(3, 1)->config = {0xDE};
    int openDuringMessage = -1;
    bool zapisDisabledDuringRead = false;
    // The handler runs inside the click, while the read still has the port. It takes the place of
    // the recorder and refers to locals of this test, so it has to be removed before they go out
    // of scope.
    setMessageHandler([&](MessageIcon, const QString&) {
        openDuringMessage = t.bus.openLines();
        zapisDisabledDuringRead = !t.w->btnZapis->isEnabled();
        const size_t bytes = t.sent().size();
        // Another read, a write, a scan, detection and a click on the list
        // are all turned away while the port is open.
        t.w->btnCteniClick();
        // The handlers are called directly because click() does nothing on a disabled button: this
        // way the window's own guard is tested and not only the disabled state.
        t.w->btnZapisClick();
        t.w->btnHledatJednotkyClick();
        t.w->menuObnovitPripojeniClick();
        t.w->jednotkyView->selectRow(0);
        t.w->vyberJednotkyView();
        EXPECT_EQ(t.sent().size(), bytes);
    });
    t.w->btnCteni->click();
    setMessageHandler({});
    EXPECT_EQ(openDuringMessage, 1);
    EXPECT_TRUE(zapisDisabledDuringRead);
    // Selecting row 0 in the handler must not have changed the chosen unit either.
    ASSERT_TRUE(t.w->chosenUnit);
    EXPECT_EQ(t.w->chosenUnit->address, 1);
    EXPECT_EQ(t.w->jednotkyView->rowCount(), 2) << "no scan ran";
    EXPECT_TRUE(t.p->checkBoxVoqaKont->isChecked());
    t.expectPortReleasedAndButtonsBack();
}

TEST(ConfigWindow, ClosingTheWindowDuringTheMessageClosesItAfterwards)
{
    ReadWriteWindow t(unitWith(1, "VOQ ", 0x45, {0xFF}));
    // The close request comes from inside the write, so the window may only note it; the actual
    // closing needs the event loop, which processEvents() runs below.
    setMessageHandler([&](MessageIcon, const QString&) { t.w->close(); });
    t.w->btnZapis->click();
    setMessageHandler({});
    EXPECT_TRUE(t.w->isVisible()) << "the write ends first";
    QCoreApplication::processEvents();
    EXPECT_FALSE(t.w->isVisible());
    EXPECT_EQ(t.bus.openLines(), 0);
}

TEST(ConfigWindow, ClosingTheWindowWhileAReadWaitsEndsItWithoutAMessage)
{
    SimDevice unit = unitWith(1, "VQI ", 0x15, {53, 1});
    unit.readFault = fault(SimFault::Kind::Silent);
    ReadWriteWindow t(unit);
    t.p->checkBoxVoqiRele->setChecked(true);
    // Queued before the click, because the click does not return while the read waits. The timer
    // fires when that wait handles events, which is the moment a user could close the window.
    QTimer::singleShot(0, t.w.get(), [&] { t.w->close(); });
    t.w->btnCteni->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(t.w->isVisible());
    EXPECT_TRUE(t.messages.messages.empty());
    // The tick set by hand is still there: a read that was broken off leaves the panel alone, just
    // as a failed one does.
    EXPECT_TRUE(t.p->checkBoxVoqiRele->isChecked());
    EXPECT_EQ(t.bus.openLines(), 0);
    EXPECT_EQ(t.w->bus().blockSerial, nullptr);
    EXPECT_FALSE(t.w->bus().busy());
}

// A bus whose ports get no lock, as on a system without a lock folder.
class UnlockedBus : public SimBus {
public:
    std::unique_ptr<PortLock> lock(const std::string&, PortLockStatus& status) override
    {
        // Resets whatever the caller had in the status, so that the warning is the only thing
        // reported. The returned lock is an empty object and not null: the port can be used, just
        // without a lock.
        status = {};
        status.warning = "port není zamčen, složka zámků /run/lock neexistuje";
        return std::make_unique<PortLock>();
    }
};

// The window says once in a run that the port has no lock; the traffic log
// says it at every operation.
TEST(ConfigWindow, APortWithoutALockIsSaidOnceAndLoggedEveryTime)
{
    // Built by hand and not with ReadWriteWindow, which has a plain SimBus and discards the
    // messages of the scan, while here those are counted.
    TempWorkDir work;
    MessageRecorder messages;
    UnlockedBus bus;
    bus.addPort(3, {SimDevice::converter(), unitWith(1, "VOQ ", 0x45, {0x1E})});
    THlavni1 w(bus);
    showAndSettle(w);
    w.UpDownAdresa->setPosition(1);
    // Counts the log lines about the lock from the start of the run, so checks must compare with
    // an earlier count.
    const auto notes = [&] {
        int count = 0;
        for (size_t i = 0; i < w.trafficLog().size(); ++i)
            count += w.trafficLog().line(i).contains(QStringLiteral("port COM3: port není zamčen")) ? 1 : 0;
        return count;
    };
    // Showing the window already runs a detection, which may log the warning itself; this is the
    // count to start from.
    const int afterDetection = notes();
    w.btnHledatJednotky->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages.front(),
              std::make_pair(MessageIcon::Warning,
                             QStringLiteral("Pozor: port COM3: port není zamčen, složka zámků /run/lock neexistuje.")));
    int row = 0;
    while (row < w.jednotkyView->rowCount() && w.jednotkyView->caption(row).toInt() != 1)
        ++row;
    // The loop above also ends when no row matches, with row equal to the row count. The test
    // stops here then, before it selects a row that does not exist.
    ASSERT_LT(row, w.jednotkyView->rowCount());
    w.jednotkyView->selectRow(row);
    w.vyberJednotkyView();
    w.btnCteni->click();
    EXPECT_EQ(messages.messages.size(), 2u); // the read's own outcome, no second warning
    EXPECT_EQ(messages.messages.back().first, MessageIcon::Information)
        << messages.messages.back().second.toStdString();
    // One more line for the scan and one for the read, although the user saw the warning only
    // once.
    EXPECT_EQ(notes(), afterDetection + 2);
}

} // namespace
