/*
 * Exercises three small interface pieces on their own: an up-down control, a progress gauge and a
 * fixed list of images. The up-down tests pair the position with the signals caught by ClickLog,
 * because a click must signal while a change from code must stay silent. The gauge is checked by
 * its numbers and by its painted pixels, the images by size, transparency and difference. Widgets
 * and pixmaps need an application object to exist before the tests run.
 */
#include "widgets/Gauge.h"
#include "widgets/ImageList.h"
#include "widgets/UpDown.h"

#include <QAbstractButton>
#include <QImage>

#include <gtest/gtest.h>

#include <vector>

// Records the button of every clicked() signal of an up-down.
struct ClickLog {
    explicit ClickLog(UpDown& upDown)
    {
        // The lambda holds this, and the connection has no receiver object, so it lasts as long as
        // the up-down. The log must therefore stay where it was built, and no click may come after
        // it is destroyed.
        QObject::connect(&upDown, &UpDown::clicked, [this](UpDown::Button button) { buttons.push_back(button); });
    }
    std::vector<UpDown::Button> buttons;
};

// ---- UpDown ----------------------------------------------------------------

struct StepCase {
    // Becomes part of the test's name, so it must be unique and contain no spaces.
    const char* name;
    int start;
    bool wrap;
    UpDown::Button button;
    int expected;
};

class UpDownStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(UpDownStep, ClickStepsWrapsOrStopsAndAlwaysSignals)
{
    const StepCase& c = GetParam();
    UpDown upDown;
    // The range comes before the position, since setPosition clamps to the range in force at that
    // moment.
    upDown.setRange(1, 249);
    upDown.setWrap(c.wrap);
    upDown.setPosition(c.start);
    ClickLog log(upDown);

    if (c.button == UpDown::Button::Up)
        upDown.clickUp();
    else
        upDown.clickDown();

    EXPECT_EQ(upDown.position(), c.expected);
    // The signal comes even when the position cannot move: Up at 249 without wrapping leaves 249
    // and still logs one click.
    EXPECT_EQ(log.buttons, std::vector<UpDown::Button>{c.button});
}

INSTANTIATE_TEST_SUITE_P(Cases, UpDownStep,
                         ::testing::Values(StepCase{"UpInside", 57, true, UpDown::Button::Up, 58},
                                           StepCase{"DownInside", 57, false, UpDown::Button::Down, 56},
                                           StepCase{"UpAtMaxWraps", 249, true, UpDown::Button::Up, 1},
                                           StepCase{"DownAtMinWraps", 1, true, UpDown::Button::Down, 249},
                                           StepCase{"UpAtMaxStays", 249, false, UpDown::Button::Up, 249},
                                           StepCase{"DownAtMinStays", 1, false, UpDown::Button::Down, 1}),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

TEST(UpDown, CodeClampsIntoRangeAndEmitsNothing)
{
    UpDown upDown;
    upDown.setRange(1, 249);
    ClickLog log(upDown);

    upDown.setPosition(0);
    EXPECT_EQ(upDown.position(), 1);
    upDown.setPosition(300);
    EXPECT_EQ(upDown.position(), 249);
    upDown.setPosition(120);
    EXPECT_EQ(upDown.position(), 120);

    // Narrowing the range pulls the position in as well.
    upDown.setRange(1, 9);
    EXPECT_EQ(upDown.position(), 9);
    // The new range lies wholly above the current 9, so this time the position is raised to the
    // lower end.
    upDown.setRange(20, 30);
    EXPECT_EQ(upDown.position(), 20);

    EXPECT_TRUE(log.buttons.empty());
}

TEST(UpDown, ArrowButtonsDriveThePosition)
{
    UpDown upDown;
    upDown.setRange(0, 4);
    // The arrows are told apart by their place, so the control needs a size that sets one above
    // the other.
    upDown.resize(17, 25);
    ClickLog log(upDown);

    const auto buttons = upDown.findChildren<QAbstractButton*>();
    ASSERT_EQ(buttons.size(), 2);
    // The order of the found children is not relied on; the button with the smaller y is the up
    // arrow.
    QAbstractButton* up = buttons[0]->y() < buttons[1]->y() ? buttons[0] : buttons[1];
    QAbstractButton* down = up == buttons[0] ? buttons[1] : buttons[0];

    up->click();
    up->click();
    down->click();
    // The position runs 0, 1, 2, 1, which also fixes 0 as the starting position.
    EXPECT_EQ(upDown.position(), 1);
    const std::vector<UpDown::Button> expected{UpDown::Button::Up, UpDown::Button::Up, UpDown::Button::Down};
    EXPECT_EQ(log.buttons, expected);

    // Disabling the control disables both arrows.
    upDown.setEnabled(false);
    EXPECT_FALSE(up->isEnabled());
    EXPECT_FALSE(down->isEnabled());
}

// ---- Gauge -----------------------------------------------------------------

TEST(Gauge, ProgressStaysWithinZeroAndMaximum)
{
    Gauge gauge;
    gauge.setMaxValue(10);
    gauge.setProgress(4);
    EXPECT_EQ(gauge.progress(), 4);
    gauge.setProgress(11);
    EXPECT_EQ(gauge.progress(), 10);
    gauge.setProgress(-3);
    EXPECT_EQ(gauge.progress(), 0);

    // Lowering the maximum below the progress pulls the progress down.
    gauge.setProgress(8);
    gauge.setMaxValue(5);
    EXPECT_EQ(gauge.maxValue(), 5);
    EXPECT_EQ(gauge.progress(), 5);
}

TEST(Gauge, AddProgressAccumulatesAndStopsAtTheEnds)
{
    // As the scan drives it: maximum N + 1, one step for each of N + 2 addresses.
    Gauge gauge;
    // Here N is 1: three steps meet a maximum of 2, so the last one changes nothing.
    gauge.setMaxValue(2);
    gauge.setProgress(0);
    gauge.addProgress(1);
    EXPECT_EQ(gauge.progress(), 1);
    gauge.addProgress(1);
    EXPECT_EQ(gauge.progress(), 2);
    gauge.addProgress(1);
    EXPECT_EQ(gauge.progress(), 2);
    gauge.addProgress(-5);
    EXPECT_EQ(gauge.progress(), 0);
}

TEST(Gauge, PaintsNavyBarOverWhite)
{
    Gauge gauge;
    gauge.resize(100, 12);
    gauge.setMaxValue(4);
    gauge.setProgress(1);
    const QImage image = gauge.grab().toImage();
    // One quarter of 100 pixels puts the bar's end near x = 25, so 10 lies inside and 30 outside.
    // The white corner shows that no frame is drawn there. The positions assume one image pixel
    // for each widget pixel.
    EXPECT_EQ(image.pixelColor(10, 6), QColor(0, 0, 128));
    EXPECT_EQ(image.pixelColor(30, 6), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(99, 0), QColor(Qt::white));
}

// ---- ImageList1 --------------------------------------------------------------

TEST(ImageList1, EveryImageIsA16x16PictureWithTransparency)
{
    ASSERT_EQ(ImageList1::count(), 8);
    for (int index = 0; index < ImageList1::count(); ++index) {
        SCOPED_TRACE(index);
        const QPixmap pixmap = ImageList1::pixmap(index);
        ASSERT_FALSE(pixmap.isNull());
        ASSERT_EQ(pixmap.size(), QSize(16, 16));
        EXPECT_FALSE(ImageList1::icon(index).isNull());

        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        int transparent = 0;
        int opaque = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // Partly transparent pixels count in neither sum. More than 16 opaque ones of 256
                // rule out an almost empty picture.
                const int alpha = qAlpha(image.pixel(x, y));
                transparent += alpha == 0;
                opaque += alpha == 255;
            }
        }
        EXPECT_GT(transparent, 0);
        EXPECT_GT(opaque, 16);
    }
}

TEST(ImageList1, ImagesDifferFromEachOther)
{
    for (int a = 0; a < ImageList1::count(); ++a)
        for (int b = a + 1; b < ImageList1::count(); ++b)
            EXPECT_NE(ImageList1::pixmap(a).toImage(), ImageList1::pixmap(b).toImage()) << a << " and " << b;
}

TEST(ImageList1, IndexOutsideTheListGivesNothing)
{
    // The nearest indexes outside the list on either side; 8 is the count, so it must follow when
    // images are added.
    for (int index : {-1, 8}) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(ImageList1::pixmap(index).isNull());
        EXPECT_TRUE(ImageList1::icon(index).isNull());
    }
}
