/*
 * Builds the real main window on a simulated bus under a light or dark palette and checks the
 * colours its widgets end up with, by palette role and by grabbed pixels. Each test case names how
 * the palette arrives; the fixture sets it before or after the window is built, lets pending
 * events run, and then the test bodies walk the client area's widgets. The application's palette
 * is state shared by the whole process, so the fixture saves it on construction and puts it back
 * once the window is gone. The dark tests measure contrast, the light ones compare exact colours,
 * and the last group covers disabled controls under both palettes.
 */
#include "app/KavorConfig1.h"
#include "sim/SimBus.h"
#include "support/AppFixture.h"
#include "tools/DarkPalette.h"
#include "widgets/Gauge.h"
#include "widgets/ModelListView.h"
#include "widgets/StatusPanels.h"
#include "widgets/WindowStyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Must stay outside the unnamed namespace: GoogleTest finds PrintTo through the argument's own
// namespace, which for QColor is the global one. The alpha is printed too, so colours that differ
// only in opacity can be told apart.
void PrintTo(const QColor& color, std::ostream* os)
{
    *os << color.name(QColor::HexArgb).toStdString();
}

namespace {

// How the palette reaches the window: set before the window is built, or
// switched while it is open (a desktop changing its theme).
enum class Theme { Light, Dark, DarkAfterStart, LightAfterDark };

struct ThemeCase {
    const char* name;
    Theme theme;
};

void PrintTo(const ThemeCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string caseName(const ::testing::TestParamInfo<ThemeCase>& info)
{
    // GoogleTest accepts only letters, digits and underscores here, and the names within one suite
    // must differ.
    return info.param.name;
}

std::string describe(const QWidget* w)
{
    // A widget without an object name is shown by its class name, so a failure still says what
    // kind of widget it was.
    const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                   : w->objectName();
    const QWidget* parent = w->parentWidget();
    return name.toStdString() + " in " + (parent ? parent->objectName().toStdString() : std::string("-"));
}

// Widgets that draw text, or arrows, in their palette's colours. The tool
// bar, drawn by a style sheet, shows only an icon.
bool showsText(const QWidget* w)
{
    // Asked before the cast to QAbstractButton below, which a tool button would also pass,
    // icon-only or not. Its text counts only if the button style lets it show.
    if (auto* tool = qobject_cast<const QToolButton*>(w))
        return tool->arrowType() != Qt::NoArrow
            || (!tool->text().isEmpty() && tool->toolButtonStyle() != Qt::ToolButtonIconOnly);
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w)
        || qobject_cast<const QGroupBox*>(w) || qobject_cast<const QLineEdit*>(w)
        || qobject_cast<const QAbstractItemView*>(w);
}

// The colour a widget's see-through parts show: that of the nearest widget
// that fills its own background, the window at the latest.
QColor visibleBackground(const QWidget* widget, QPalette::ColorGroup group)
{
    // The loop cannot run past the top: a widget without a parent is itself a window. Colour and
    // role are both taken from the widget found, not from the one asked about.
    const QWidget* w = widget;
    while (!w->isWindow() && !w->autoFillBackground())
        w = w->parentWidget();
    return w->palette().color(group, w->backgroundRole());
}

// The real window on a bus with a converter, in the Fusion style under the
// case's palette; the application's palette is put back afterwards.
class WindowUnderTheme : public ::testing::TestWithParam<ThemeCase> {
protected:
    TempWorkDir work;
    MessageRecorder messages;
    SimBus bus;
    std::unique_ptr<THlavni1> w;
    // Read while the fixture is constructed, which is before SetUp changes the palette.
    QPalette saved = QApplication::palette();

    void SetUp() override
    {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        const Theme theme = GetParam().theme;
        // Theme::Light matches none of the branches here and below, so that window runs under the
        // palette the application already has. LightAfterDark starts out dark like Dark and is
        // switched further down.
        if (theme == Theme::Dark || theme == Theme::LightAfterDark)
            QApplication::setPalette(darkPalette());
        bus.addPort(3, {SimDevice::converter()});
        w = std::make_unique<THlavni1>(bus);
        w->show();
        // The window already exists here, so its widgets have to take the new colours through
        // change events instead of at construction.
        if (theme == Theme::DarkAfterStart)
            QApplication::setPalette(darkPalette());
        if (theme == Theme::LightAfterDark)
            QApplication::setPalette(QApplication::style()->standardPalette());
        // Delivers what showing the window and switching the palette have queued, so the tests
        // read settled colours.
        QApplication::processEvents();
    }

    void TearDown() override
    {
        // The window goes first, so it does not have to react to the palette being put back.
        w.reset();
        QApplication::setPalette(saved);
    }

    // Every widget of the client area, hidden panels included.
    QList<QWidget*> widgets() const
    {
        // findChildren goes down through all levels but leaves out the widget it is called on,
        // hence the prepend.
        QList<QWidget*> all = w->central->findChildren<QWidget*>();
        all.prepend(w->central);
        return all;
    }
    QList<QWidget*> textWidgets() const
    {
        QList<QWidget*> shown;
        for (QWidget* widget : widgets())
            if (showsText(widget))
                shown << widget;
        return shown;
    }

    // A configurable unit in the list, selected: the four action buttons
    // are enabled.
    void selectConfigurableUnit()
    {
        w->addUnitRow(ListedUnit::of(
            Unit::fromTexts(4, QStringLiteral("VOQA"), QStringLiteral("4.1.0"), QStringLiteral("20301877"))));
        w->jednotkyView->selectRow(0);
        w->vyberJednotkyView();
        // A failed ASSERT leaves only this helper, not the calling test; the caller checks its
        // buttons again itself.
        ASSERT_TRUE(w->btnZapis->isEnabled());
    }
};

// ---- Dark palette ------------------------------------------------------------

class DarkTheme : public WindowUnderTheme {};

TEST_P(DarkTheme, EveryTextReadsOnItsBackground)
{
    for (QWidget* widget : textWidgets()) {
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            const QPalette p = widget->palette();
            struct Pair {
                const char* what;
                QColor text, background;
            };
            // Window text is drawn over whatever lies behind the widget, so it is held against the
            // visible background; button and field texts are held against the fill from the
            // widget's own palette.
            std::vector<Pair> pairs = {
                {"window text", p.color(group, QPalette::WindowText), visibleBackground(widget, group)},
                {"button text", p.color(group, QPalette::ButtonText), p.color(group, QPalette::Button)},
                {"field text", p.color(group, QPalette::Text), p.color(group, QPalette::Base)},
            };
            // A group box's title has a colour of the style's choosing.
            if (auto* box = qobject_cast<QGroupBox*>(widget)) {
                QStyleOptionGroupBox option;
                option.initFrom(box);
                const auto title = QColor::fromRgba(
                    static_cast<QRgb>(box->style()->styleHint(QStyle::SH_GroupBox_TextLabelColor, &option, box)));
                // fromRgba keeps the alpha of the style's answer; a fully transparent colour is
                // not judged as a title.
                if (title.alpha() != 0)
                    pairs.push_back({"group box title", title, visibleBackground(box, group)});
            }
            for (const Pair& pair : pairs) {
                EXPECT_GE(contrastRatio(pair.text, pair.background), minimumContrast)
                    << describe(widget) << ": " << pair.what << ' ' << pair.text.name().toStdString() << " on "
                    << pair.background.name().toStdString()
                    << (group == QPalette::Active ? " (active)" : " (inactive)");
            }
        }
    }
}

TEST_P(DarkTheme, GaugeBarStandsOutFromItsBackground)
{
    w->gaugeBar->setMaxValue(4);
    // Two of four fills half the bar, so a pixel near the left edge lies in the filled part and
    // one near the right edge in the empty part.
    w->gaugeBar->setProgress(2);
    w->gaugeBar->show();
    const QImage image = w->gaugeBar->grab().toImage();
    const QColor bar = image.pixelColor(2, image.height() / 2);
    const QColor rest = image.pixelColor(image.width() - 3, image.height() / 2);
    // The usual least for a graphic part, as against 4.5 for text.
    EXPECT_GE(contrastRatio(bar, rest), 3.0) << bar.name().toStdString() << " on " << rest.name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Palettes, DarkTheme,
                         ::testing::Values(ThemeCase{"DarkBeforeStart", Theme::Dark},
                                           ThemeCase{"DarkAfterStart", Theme::DarkAfterStart}),
                         caseName);

// ---- Light palette -----------------------------------------------------------

class LightTheme : public WindowUnderTheme {};

TEST_P(LightTheme, KeepsNavyTextsTheRedNoticeBlackStatusAndTheWhiteField)
{
    for (QWidget* widget : textWidgets()) {
        QColor expected = navy;
        // The exceptions are the notice label, the status bar and the status bar's direct
        // children; a text widget nested deeper would be expected in navy.
        if (widget == w->labelPrazdny)
            expected = QColor(Qt::red);
        else if (widget == w->StatusBar1 || widget->parentWidget() == w->StatusBar1)
            expected = QColor(Qt::black);
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
                EXPECT_EQ(widget->palette().color(group, role), expected) << describe(widget) << " role " << role;
    }
    EXPECT_EQ(w->editAdresa->palette().color(QPalette::Active, QPalette::Base), QColor(Qt::white));

    w->gaugeBar->setMaxValue(4);
    w->gaugeBar->setProgress(2);
    // grab() renders a widget even while it is hidden, so the gauge need not be shown first.
    const QImage gauge = w->gaugeBar->grab().toImage();
    EXPECT_EQ(gauge.pixelColor(2, 6), navy);
    EXPECT_EQ(gauge.pixelColor(gauge.width() - 3, 6), QColor(Qt::white));
}

INSTANTIATE_TEST_SUITE_P(Palettes, LightTheme,
                         ::testing::Values(ThemeCase{"LightFromStart", Theme::Light},
                                           ThemeCase{"LightAfterDark", Theme::LightAfterDark}),
                         caseName);

// ---- Disabled controls -------------------------------------------------------

class DisabledControls : public WindowUnderTheme {};

// Pixels of the image within a small distance of the colour.
int pixelsOf(const QImage& image, const QColor& color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // The limit holds for each channel and includes its ends: for a red of 100, values
            // from 88 to 112 count and 113 does not.
            const QColor c = image.pixelColor(x, y);
            count += std::abs(c.red() - color.red()) <= 12 && std::abs(c.green() - color.green()) <= 12
                  && std::abs(c.blue() - color.blue()) <= 12;
        }
    return count;
}

TEST_P(DisabledControls, TakeThePalettesDisabledTextColourEverywhere)
{
    // Taken after SetUp, so this is the palette of the case under test.
    const QPalette app = QApplication::palette();
    for (QWidget* widget : widgets())
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
            EXPECT_EQ(widget->palette().color(QPalette::Disabled, role), app.color(QPalette::Disabled, role))
                << describe(widget) << " role " << role;
            // Matching the application is not enough: the disabled colour must also differ from
            // the active one, or a disabled control would look enabled.
            EXPECT_NE(widget->palette().color(QPalette::Disabled, role),
                      widget->palette().color(QPalette::Active, role))
                << describe(widget) << " role " << role;
        }
}

TEST_P(DisabledControls, ActionButtonsShowTheirTextInAnotherColourUntilEnabled)
{
    QPushButton* const buttons[] = {w->btnVse, w->btnNic, w->btnZapis, w->btnCteni};
    // The colour enabled buttons write in; disabled, not one pixel of the
    // button has it.
    const QColor enabledText = w->btnZapis->palette().color(QPalette::Active, QPalette::ButtonText);
    for (QPushButton* b : buttons) {
        ASSERT_FALSE(b->isEnabled()) << describe(b);
        EXPECT_EQ(pixelsOf(b->grab().toImage(), enabledText), 0) << describe(b);
    }
    // The order matters: the buttons are grabbed disabled first, and selecting the unit then
    // enables all four.
    selectConfigurableUnit();
    for (QPushButton* b : buttons) {
        ASSERT_TRUE(b->isEnabled()) << describe(b);
        // Asks for more than ten matching pixels, so a few stray ones do not pass for written
        // text.
        EXPECT_GT(pixelsOf(b->grab().toImage(), enabledText), 10) << describe(b);
    }
}

INSTANTIATE_TEST_SUITE_P(Palettes, DisabledControls,
                         ::testing::Values(ThemeCase{"Light", Theme::Light}, ThemeCase{"Dark", Theme::Dark}), caseName);

} // namespace
