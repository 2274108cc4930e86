#include "app/KavorConfig1.h"
#include "app/NetworkConvertersDialog.h"
#include "app/RestoreDialog.h"
#include "app/TrafficLogWindow.h"
#include "bus/Traffic.h"
#include "sim/SimBus.h"
#include "support/AppFixture.h"
#include "support/TextCheck.h"
#include "widgets/Gauge.h"
#include "widgets/StatusPanels.h"
#include "widgets/TextFit.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

// No text of the window, its panels, its status bar or its dialogs is cut
// or reaches into another control: as the window is built, and where the
// text needs more room than the places drawn for Arial give it, as a larger
// face, a screen's scale factor or a larger default font makes it.
namespace {

struct Enlarged {
    const char* name;
    double factor;
};

void PrintTo(const Enlarged& c, std::ostream* os)
{
    *os << c.name;
}

std::string caseName(const ::testing::TestParamInfo<Enlarged>& info)
{
    return info.param.name;
}

std::string lines(const QStringList& faults)
{
    return faults.join(QLatin1Char('\n')).toStdString();
}

class TextRoom : public ::testing::TestWithParam<Enlarged> {
protected:
    TempWorkDir work;
    MessageRecorder messages;
    SimBus bus;

    void SetUp() override { bus.addPort(3, {SimDevice::converter()}); }

    // The main window with its fonts enlarged and its controls fitted again,
    // as its constructor fits them.
    std::unique_ptr<THlavni1> window()
    {
        auto w = std::make_unique<THlavni1>(bus);
        if (GetParam().factor != 1.0) {
            enlargeFonts(w->central, GetParam().factor);
            fitToText(w->central);
            w->setFixedSize(w->sizeHint());
        }
        showAndSettle(*w);
        return w;
    }
};

TEST_P(TextRoom, EveryPanelOfTheWindow)
{
    auto w = window();
    // As during a scan: the gauge and the highest address beside it.
    w->gaugeBar->show();
    w->labelGaugeBar->show();
    w->labelGaugeBar->setText(QStringLiteral("Adresa 249"));
    w->labelGaugeBar->adjustSize();
    w->StatusBar1->setPanelText(0, QStringLiteral("  CHYBA!"));
    const struct {
        UnitSelection::Panel panel;
        bool notice;
    } panels[] = {{UnitSelection::Panel::Prazdny, true}, {UnitSelection::Panel::Voqa, false},
                  {UnitSelection::Panel::Voqi, false},   {UnitSelection::Panel::Zelk, false},
                  {UnitSelection::Panel::Kr06, false},   {UnitSelection::Panel::Oxf, false}};
    for (const auto& p : panels) {
        w->panels->showPanel(p.panel, p.notice);
        const QGroupBox* shown = w->panels->panelBox(p.panel);
        SCOPED_TRACE(shown->objectName().toStdString());
        EXPECT_TRUE(cutOrOverlappingTexts(w->central).isEmpty()) << lines(cutOrOverlappingTexts(w->central));
        // The panels stand at one place, one size.
        EXPECT_EQ(shown->geometry(), w->boxPrazdny->geometry());
    }
    // The client area holds what it holds, and the window the client area.
    EXPECT_EQ(w->central->geometry().bottomRight(), w->rect().bottomRight());
}

TEST_P(TextRoom, DialogsAndTheTrafficLogAtALargerDefaultFont)
{
    const QFont saved = QApplication::font();
    QFont larger = saved;
    larger.setPointSizeF(saved.pointSizeF() * GetParam().factor);
    QApplication::setFont(larger);

    RestoreDialog restore(QStringLiteral("stavba.json"),
                          {{QStringLiteral("001  VOQA 4.5.0  20301234"),
                            QStringLiteral("obnovit"),
                            true,
                            {{QStringLiteral("Akustická signalizace při poplachu"), QStringLiteral("zapnuto"),
                              QStringLiteral("vypnuto")}}},
                           {QStringLiteral("002  VOQI 1.5.0  20420077"),
                            QStringLiteral("obnovit – vyměněná jednotka (teď 20429999)"),
                            true,
                            {{QStringLiteral("Časové omezení zákazu opakovaného příchodu"), QStringLiteral("30 minut"),
                              QStringLiteral("50 minut")}}},
                           {QStringLiteral("003  ZELK 1.0.0  20500411"),
                            QStringLiteral("vynechat – na adrese je teď KR06 3.1.0"),
                            false,
                            {}}});
    NetworkConvertersDialog network(NetworkConverterList{{QStringLiteral("rfc2217://192.168.1.20:2001")}, {}}, nullptr);
    network.editPrevodnik->setText(QStringLiteral("192.168.1.21"));
    network.btnPridatClick();
    TrafficLog log;
    TrafficLogWindow traffic(log, {}, nullptr);
    for (QWidget* dialog : std::initializer_list<QWidget*>{&restore, &network, &traffic}) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        showAndSettle(*dialog);
        EXPECT_TRUE(cutOrOverlappingTexts(dialog).isEmpty()) << lines(cutOrOverlappingTexts(dialog));
        dialog->hide();
    }
    QApplication::setFont(saved);
}

// With Arial's metrics the window keeps the places it was drawn with: its
// size, its boxes and the status bar; only texts that did not fit widened
// their controls.
TEST(TextRoomAsDrawn, TheWindowKeepsItsPlaces)
{
    TempWorkDir work;
    MessageRecorder messages;
    SimBus bus;
    THlavni1 w(bus);
    EXPECT_EQ(w.central->size(), QSize(656, 372));
    const struct {
        const char* name;
        QRect place;
    } places[] = {{"boxJednotky", {8, 12, 260, 280}},        {"boxPrazdny", {278, 12, 370, 242}},
                  {"boxVoqa", {278, 12, 370, 242}},          {"boxVoqi", {278, 12, 370, 242}},
                  {"boxZelk", {278, 12, 370, 242}},          {"boxKr06", {278, 12, 370, 242}},
                  {"boxOxf", {278, 12, 370, 242}},           {"boxJas", {16, 40, 340, 97}},
                  {"boxJasOxf", {16, 34, 340, 97}},          {"boxDobaOxf", {16, 137, 340, 97}},
                  {"StatusBar1", {0, 353, 656, 19}},         {"btnCteni", {574, 266, 75, 25}},
                  {"radioButton19200Bd", {239, 306, 93, 17}}};
    for (const auto& p : places) {
        const QWidget* widget = w.central->findChild<QWidget*>(QLatin1String(p.name));
        ASSERT_NE(widget, nullptr) << p.name;
        EXPECT_EQ(widget->geometry(), p.place) << p.name;
    }
    // A check box whose text was cut is as wide as its text, where it was.
    EXPECT_EQ(w.panels->checkBoxVoqiLed->pos(), QPoint(16, 155));
    EXPECT_EQ(w.panels->checkBoxVoqiLed->width(), w.panels->checkBoxVoqiLed->sizeHint().width());
}

INSTANTIATE_TEST_SUITE_P(Fonts, TextRoom,
                         ::testing::Values(Enlarged{"AsBuilt", 1.0}, Enlarged{"QuarterLarger", 1.25},
                                           Enlarged{"HalfLarger", 1.5}),
                         caseName);

} // namespace
