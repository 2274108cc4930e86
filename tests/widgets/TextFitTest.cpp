#include "support/TextCheck.h"
#include "widgets/StatusPanels.h"
#include "widgets/TextFit.h"
#include "widgets/WindowStyle.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A client area placed by hand as the window's is: a box with a check box
// and a label beside it and a second check box below; beside the box, two
// boxes at one place (shown one at a time) and a button; a status bar along
// the bottom edge, full width.
struct Placed {
    std::unique_ptr<QWidget> area = std::make_unique<QWidget>();
    QGroupBox* box = named(new QGroupBox(QStringLiteral("Nastavení"), area.get()), "box", 8, 8, 200, 80);
    QCheckBox* first = named(new QCheckBox(QStringLiteral("Kontakt"), box), "first", 10, 24, 80, 17);
    QLabel* beside = named(new QLabel(QStringLiteral("min"), box), "beside", 100, 24, 30, 16);
    QCheckBox* below = named(new QCheckBox(QStringLiteral("Relé"), box), "below", 10, 49, 70, 17);
    QGroupBox* one = named(new QGroupBox(QStringLiteral("Jas"), area.get()), "one", 216, 8, 120, 80);
    QGroupBox* other = named(new QGroupBox(QStringLiteral("Doba"), area.get()), "other", 216, 8, 120, 80);
    QCheckBox* inOther = named(new QCheckBox(QStringLiteral("Zobrazit"), other), "inOther", 10, 24, 90, 17);
    QPushButton* button = named(new QPushButton(QStringLiteral("Čtení"), area.get()), "button", 216, 96, 75, 25);
    StatusPanels* status = named(new StatusPanels(area.get()), "status", 0, 131, 344, 19);

    Placed()
    {
        area->setFixedSize(344, 150);
        area->setFont(arialFont(13));
        other->hide();
    }
    void show()
    {
        area->show();
        QCoreApplication::processEvents();
    }
};

TEST(FitToText, WhereTheTextsFitNothingMoves)
{
    Placed p;
    fitToText(p.area.get());
    EXPECT_EQ(p.area->size(), QSize(344, 150));
    EXPECT_EQ(p.box->geometry(), QRect(8, 8, 200, 80));
    EXPECT_EQ(p.first->geometry(), QRect(10, 24, 80, 17));
    EXPECT_EQ(p.beside->geometry(), QRect(100, 24, 30, 16));
    EXPECT_EQ(p.below->geometry(), QRect(10, 49, 70, 17));
    EXPECT_EQ(p.one->geometry(), QRect(216, 8, 120, 80));
    EXPECT_EQ(p.other->geometry(), QRect(216, 8, 120, 80));
    EXPECT_EQ(p.status->geometry(), QRect(0, 131, 344, 19));
    p.show();
    EXPECT_TRUE(cutOrOverlappingTexts(p.area.get()).isEmpty())
        << cutOrOverlappingTexts(p.area.get()).join('\n').toStdString();
}

TEST(FitToText, LargerTextsGrowTheirControlsAndMoveTheirNeighboursAlong)
{
    Placed p;
    enlargeFonts(p.area.get(), 2.0);
    fitToText(p.area.get());
    p.show();
    EXPECT_TRUE(cutOrOverlappingTexts(p.area.get()).isEmpty())
        << cutOrOverlappingTexts(p.area.get()).join('\n').toStdString();
    for (QWidget* other : {p.one, p.other}) {
        p.one->setVisible(other == p.one);
        p.other->setVisible(other == p.other);
        EXPECT_TRUE(cutOrOverlappingTexts(p.area.get()).isEmpty())
            << cutOrOverlappingTexts(p.area.get()).join('\n').toStdString();
    }

    // Wider to its text; the label beside it keeps its 10 pixels' distance,
    // the box below keeps its left edge.
    EXPECT_EQ(p.first->width(), p.first->sizeHint().width());
    EXPECT_EQ(p.beside->x() - (p.first->geometry().right() + 1), 10);
    EXPECT_EQ(p.below->x(), 10);
    EXPECT_GE(p.below->y() - (p.first->geometry().bottom() + 1), 8);
    // The boxes at one place keep one place and one size; they moved right
    // of the grown box.
    EXPECT_EQ(p.one->geometry(), p.other->geometry());
    EXPECT_EQ(p.one->x() - (p.box->geometry().right() + 1), 8);
    // The area grew to hold them; the status bar still spans it along the
    // bottom edge.
    EXPECT_GT(p.area->width(), 344);
    EXPECT_EQ(p.area->minimumSize(), p.area->maximumSize());
    EXPECT_EQ(p.status->geometry().right() + 1, p.area->width());
    EXPECT_EQ(p.status->geometry().bottom() + 1, p.area->height());
    EXPECT_EQ(p.status->x(), 0);
}

} // namespace
