#include "app/KavorConfig1.h"
#include "sim/SimBus.h"
#include "support/AppFixture.h"
#include "widgets/Gauge.h"
#include "widgets/ModelListView.h"
#include "widgets/UpDown.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

// Which controls the window leaves at hand while it detects the converter,
// scans, reads, writes or backs up, and that idle they come back as the
// selected unit allows.

namespace {

enum class Phase { Idle, Detecting, Scanning, Reading, Writing, BackingUp };
constexpr int phaseCount = 6;
const char* const phaseNames[phaseCount] = {"Idle", "Detecting", "Scanning", "Reading", "Writing", "BackingUp"};

// Every control that a state takes away or leaves, and whether it is at hand
// in each phase, in the order of Phase: '+' enabled (or shown), '-' not.
// For a VOQA, which can be read and written and has check boxes.
struct Control {
    const char* name;
    std::function<bool(THlavni1&)> on;
    const char* phases;
};

const std::vector<Control>& controls()
{
    static const std::vector<Control> list = {
        {"unit list", [](THlavni1& w) { return w.jednotkyView->isEnabled(); }, "+--++-"},
        {"search button", [](THlavni1& w) { return w.btnHledatJednotky->isEnabled(); }, "+--++-"},
        {"Rychlé vyhledání", [](THlavni1& w) { return w.menuRychleHledani->isEnabled(); }, "+--++-"},
        {"highest address", [](THlavni1& w) { return w.UpDownAdresa->isEnabled(); }, "+--++-"},
        {"2400 Bd", [](THlavni1& w) { return w.radioButton2400Bd->isEnabled(); }, "++++++"},
        {"19200 Bd", [](THlavni1& w) { return w.radioButton19200Bd->isEnabled(); }, "++++++"},
        {"Zápis", [](THlavni1& w) { return w.btnZapis->isEnabled(); }, "+---+-"},
        {"Čtení", [](THlavni1& w) { return w.btnCteni->isEnabled(); }, "+--+--"},
        {"Vyber vše", [](THlavni1& w) { return w.btnVse->isEnabled(); }, "+--++-"},
        {"Zruš vše", [](THlavni1& w) { return w.btnNic->isEnabled(); }, "+--++-"},
        {"VOQA panel", [](THlavni1& w) { return w.boxVoqa->isEnabled(); }, "+++++-"},
        {"OXF panel", [](THlavni1& w) { return w.boxOxf->isEnabled(); }, "+++++-"},
        {"menu Program", [](THlavni1& w) { return w.menuProgram->menuAction()->isEnabled(); }, "++-++-"},
        {"menu Komunikace", [](THlavni1& w) { return w.menuKomunikace->menuAction()->isEnabled(); }, "++-++-"},
        {"Zálohovat", [](THlavni1& w) { return w.menuZalohovat->isEnabled(); }, "+--++-"},
        {"Obnovit ze zálohy", [](THlavni1& w) { return w.menuObnovitZeZalohy->isEnabled(); }, "+--++-"},
        {"Protokol instalace", [](THlavni1& w) { return w.menuProtokol->isEnabled(); }, "++-++-"},
        {"Konec programu", [](THlavni1& w) { return w.menuKonec->isEnabled(); }, "++-++-"},
        {"Obnovit připojení", [](THlavni1& w) { return w.menuObnovitPripojeni->isEnabled(); }, "+--++-"},
        {"Záznam komunikace", [](THlavni1& w) { return w.menuZaznamKomunikace->isEnabled(); }, "++-++-"},
        {"Síťové převodníky", [](THlavni1& w) { return w.menuSitovePrevodniky->isEnabled(); }, "+--++-"},
        {"progress", [](THlavni1& w) { return w.gaugeBar->isVisible() && w.labelGaugeBar->isVisible(); }, "--+--+"},
        {"busy pointer", [](THlavni1&) { return QApplication::overrideCursor() != nullptr; }, "-+----"},
    };
    return list;
}

struct Case {
    Phase phase;
    const char* unit; // "VOQA", or "OXF": read and written, but without check boxes
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << phaseNames[int(c.phase)] << ' ' << c.unit;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return std::string(phaseNames[int(info.param.phase)]) + "_" + info.param.unit;
}

class WindowStateTest : public ::testing::TestWithParam<Case> {
protected:
    TempWorkDir work;
    MessageRecorder messages;
    DialogAnswers dialogs;
    SimBus bus;
    std::unique_ptr<THlavni1> w;

    // The window scanned up to address 1 and the unit there selected.
    void SetUp() override
    {
        const bool oxf = QLatin1String(GetParam().unit) == QLatin1String("OXF");
        bus.addPort(3, {SimDevice::converter(), oxf ? SimDevice::unit(1, "OXF ", 0x12, 65, {0x04, 0x90, 0x06})
                                                    : SimDevice::unit(1, "VOQ ", 0x45, 1234, {0xDE})});
        w = std::make_unique<THlavni1>(bus);
        showAndSettle(*w);
        w->UpDownAdresa->setPosition(1);
        w->btnHledatJednotky->click();
        ASSERT_EQ(w->jednotkyView->caption(0), "001");
        w->jednotkyView->selectRow(0);
        w->vyberJednotkyView();
        messages.messages.clear();
    }

    // Which controls are at hand now, as the table writes it.
    std::string snapshot() const
    {
        std::string s;
        for (const Control& c : controls())
            s += c.on(*w) ? '+' : '-';
        return s;
    }

    // What the table expects in a phase; an OXF never has "Vyber vše" and
    // "Zruš vše", and after a scan no unit is selected.
    static std::string expected(Phase phase, bool oxf, bool selected = true)
    {
        std::string s;
        for (const Control& c : controls()) {
            const std::string name = c.name;
            const bool checkButton = name == "Vyber vše" || name == "Zruš vše";
            const bool actionButton = checkButton || name == "Zápis" || name == "Čtení";
            s += (oxf && checkButton) || (!selected && actionButton) ? '-' : c.phases[int(phase)];
        }
        return s;
    }

    // The first snapshot taken while the window waits on the bus.
    void snapshotOnFirstPump(std::string& during)
    {
        w->bus().setTurn([this, &during, pump = w->bus().turn()] {
            if (during.empty() && w->bus().busy())
                during = snapshot();
            pump();
        });
    }
    // The snapshot taken when the operation's message is shown, its port
    // still open.
    void snapshotOnMessage(std::string& during)
    {
        setMessageHandler([this, &during](MessageIcon icon, const QString& text) {
            if (during.empty() && w->bus().busy())
                during = snapshot();
            messages.messages.emplace_back(icon, text);
        });
    }
};

// A readable difference: the controls whose state is not the expected one.
std::string differences(const std::string& actual, const std::string& expected)
{
    std::string out;
    for (size_t i = 0; i < controls().size() && i < actual.size() && i < expected.size(); ++i)
        if (actual[i] != expected[i])
            out += std::string(controls()[i].name) + (actual[i] == '+' ? " enabled; " : " disabled; ");
    return out;
}

} // namespace

TEST_P(WindowStateTest, ControlsAreAtHandAsTheStateSays)
{
    const Case c = GetParam();
    const bool oxf = QLatin1String(c.unit) == QLatin1String("OXF");
    const std::string idle = expected(Phase::Idle, oxf);
    ASSERT_EQ(snapshot(), idle) << differences(snapshot(), idle);

    std::string during;
    switch (c.phase) {
    case Phase::Idle:
        return;
    case Phase::Detecting:
        snapshotOnFirstPump(during);
        w->menuObnovitPripojeni->trigger();
        break;
    case Phase::Scanning:
        snapshotOnFirstPump(during);
        w->btnHledatJednotky->click();
        break;
    case Phase::Reading:
        snapshotOnMessage(during);
        w->btnCteni->click();
        break;
    case Phase::Writing:
        snapshotOnMessage(during);
        w->btnZapis->click();
        break;
    case Phase::BackingUp:
        snapshotOnFirstPump(during);
        dialogs.files << work.file("site.json");
        w->menuZalohovat->trigger();
        break;
    }
    const std::string inPhase = expected(c.phase, oxf);
    EXPECT_EQ(during, inPhase) << differences(during, inPhase);
    // Every operation here goes well.
    for (const auto& [icon, text] : messages.messages)
        EXPECT_EQ(icon, MessageIcon::Information) << text.toStdString();
    EXPECT_FALSE(w->bus().busy());

    // Idle again: a scan has replaced the list, so no unit is selected;
    // every other operation leaves the selected unit's buttons as they were.
    const std::string after = expected(Phase::Idle, oxf, c.phase != Phase::Scanning);
    EXPECT_EQ(snapshot(), after) << differences(snapshot(), after);
}

INSTANTIATE_TEST_SUITE_P(EveryState, WindowStateTest,
                         ::testing::Values(Case{Phase::Idle, "VOQA"}, Case{Phase::Detecting, "VOQA"},
                                           Case{Phase::Scanning, "VOQA"}, Case{Phase::Reading, "VOQA"},
                                           Case{Phase::Writing, "VOQA"}, Case{Phase::BackingUp, "VOQA"},
                                           Case{Phase::Idle, "OXF"}, Case{Phase::Detecting, "OXF"},
                                           Case{Phase::Reading, "OXF"}, Case{Phase::Writing, "OXF"},
                                           Case{Phase::BackingUp, "OXF"}),
                         caseName);
