#include "app/KavorConfig1.h"
#include "app/NetworkConvertersDialog.h"
#include "bus/PortRouter.h"
#include "bus/PosixSerial.h"
#include "sim/PtySimulator.h"
#include "sim/Ser2net.h"
#include "support/AppFixture.h"
#include "widgets/StatusPanels.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

// The window with network converters: the list kept in Files/_config.ini
// and edited in "Síťové převodníky…", and converter detection that tries
// them after the computer's own ports, here none.

namespace {

struct NetworkConvertersTest : ::testing::Test {
    TempWorkDir work;
    MessageRecorder messages;
    PosixPortSystem local{[](const std::string&) { return std::string(); }, [] { return std::string(); }};
    PortRouter ports{local};

    static void writeSettings(const QByteArray& text)
    {
        QDir().mkdir("Files");
        QFile f("Files/_config.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    static QByteArray settingsFile()
    {
        QFile f("Files/_config.ini");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    NetworkConvertersDialog* openDialog(THlavni1& w)
    {
        // A dialog closed before is deleted first, so that the one found is
        // the one just opened.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        w.menuSitovePrevodniky->trigger();
        return w.findChild<NetworkConvertersDialog*>("NetworkConvertersDialog");
    }
};

TEST_F(NetworkConvertersTest, TheDialogEditsTheListInItsOwnSection)
{
    writeSettings("[Radio]\nBaud=19200\n\n[SitovePrevodniky]\n1=\"rfc2217://riser-1:2001\"\n2=\"COM3\"\n");
    THlavni1 w(ports);
    EXPECT_EQ(w.menuSitovePrevodniky->text(), "&Síťové převodníky…");
    EXPECT_TRUE(w.menuKomunikace->actions().contains(w.menuSitovePrevodniky));

    NetworkConvertersDialog* d = openDialog(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Síťové převodníky");
    // What is not a network port name in the file is not offered, and the
    // dialog says so.
    EXPECT_EQ(d->converters(), QStringList{"rfc2217://riser-1:2001"});
    EXPECT_FALSE(d->labelVynechane->isHidden());
    EXPECT_EQ(d->labelVynechane->text(),
              "položka 2 v [SitovePrevodniky] není adresa síťového převodníku (COM3), vynechána");

    // A wrong address is refused with the reason and the form to use; an
    // address with leading zeros, which would reach another host, too. A
    // good one is added.
    d->editPrevodnik->setText("10.0.0.5:2001");
    d->btnPridat->click();
    EXPECT_EQ(d->labelChyba->text(), "„10.0.0.5:2001“ není adresa síťového převodníku: chybí začátek rfc2217://. "
                                     "Zadejte ji ve tvaru rfc2217://počítač:port, například "
                                     "rfc2217://192.168.1.20:2001.");
    d->editPrevodnik->setText("rfc2217://192.168.001.020:2001");
    d->btnPridat->click();
    EXPECT_EQ(d->labelChyba->text(), "„rfc2217://192.168.001.020:2001“ není adresa síťového převodníku: adresa IPv4 "
                                     "se píše čtyřmi desítkovými čísly 0 až 255 bez úvodních nul. Zadejte ji ve "
                                     "tvaru rfc2217://počítač:port, například rfc2217://192.168.1.20:2001.");
    EXPECT_EQ(d->listPrevodniky->count(), 1);
    d->editPrevodnik->setText(" rfc2217://10.0.0.5:2001 ");
    d->btnPridat->click();
    EXPECT_EQ(d->labelChyba->text(), "");
    d->editPrevodnik->setText("rfc2217://10.0.0.5:2001");
    d->btnPridat->click();
    EXPECT_EQ(d->labelChyba->text(), "Převodník rfc2217://10.0.0.5:2001 už v seznamu je.");
    d->listPrevodniky->setCurrentRow(0);
    d->btnOdebrat->click();
    EXPECT_EQ(d->converters(), QStringList{"rfc2217://10.0.0.5:2001"});

    d->buttons->button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(settingsFile(), "[Radio]\nBaud=19200\n\n[SitovePrevodniky]\n1=\"rfc2217://10.0.0.5:2001\"\n");

    // Cancel keeps the stored list.
    d = openDialog(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->converters(), QStringList{"rfc2217://10.0.0.5:2001"});
    EXPECT_TRUE(d->labelVynechane->isHidden());
    d->listPrevodniky->setCurrentRow(0);
    d->btnOdebrat->click();
    d->buttons->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(settingsFile(), "[Radio]\nBaud=19200\n\n[SitovePrevodniky]\n1=\"rfc2217://10.0.0.5:2001\"\n");
}

// One unreadable entry of the stored list: the dialog offers the entries
// before and after it and says which one it left out and why; detection
// probes the same entries and its hint says the same.
TEST_F(NetworkConvertersTest, AnUnreadableEntryIsLeftOutAloneAndNamed)
{
    std::string gone;
    {
        PtySimulator idle;
        gone = Ser2net(idle.slavePath()).portName();
    }
    PtySimulator sim({SimDevice::converter("KZV ")});
    Ser2net server(sim.slavePath());
    writeSettings("[SitovePrevodniky]\n1=\"" + QByteArray::fromStdString(gone) + "\"\n2=rfc2217://riser-2:2001\n3=\""
                  + QByteArray::fromStdString(server.portName()) + "\"\n");

    THlavni1 w(ports);
    showAndSettle(w);
    EXPECT_EQ(w.StatusBar1->panelText(0), "  USB");
    EXPECT_EQ(w.bus().portName(), server.portName());
    const QString note = "položka 2 v [SitovePrevodniky] je nečitelná, vynechána";
    const QString hint = w.StatusBar1->panelHint(0);
    EXPECT_TRUE(hint.endsWith(QString::fromStdString(server.portName() + ": převodník odpovídá\n") + note))
        << hint.toStdString();

    NetworkConvertersDialog* d = openDialog(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->converters(), (QStringList{QString::fromStdString(gone), QString::fromStdString(server.portName())}));
    EXPECT_FALSE(d->labelVynechane->isHidden());
    EXPECT_EQ(d->labelVynechane->text(), note);
    // OK stores what the dialog shows: the damage is gone from the file.
    d->buttons->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(settingsFile(), "[SitovePrevodniky]\n1=\"" + QByteArray::fromStdString(gone) + "\"\n2=\""
                                  + QByteArray::fromStdString(server.portName()) + "\"\n");
    EXPECT_TRUE(messages.messages.empty());
}

// Detection probes the listed converters in order: the first is not there
// (the hint says the connection was refused), the second answers through
// ser2net and is the one the window works on.
TEST_F(NetworkConvertersTest, DetectionFindsAConverterBehindSer2net)
{
    std::string gone;
    {
        PtySimulator idle;
        gone = Ser2net(idle.slavePath()).portName();
    }
    PtySimulator sim({SimDevice::converter("KZV ")});
    Ser2net server(sim.slavePath());
    writeSettings("[Radio]\nBaud=19200\n\n[SitovePrevodniky]\n1=\"" + QByteArray::fromStdString(gone) + "\"\n2=\""
                  + QByteArray::fromStdString(server.portName()) + "\"\n");

    THlavni1 w(ports);
    showAndSettle(w);
    EXPECT_EQ(w.StatusBar1->panelText(0), "  USB");
    EXPECT_EQ(w.bus().portName(), server.portName());
    const QString hint = w.StatusBar1->panelHint(0);
    EXPECT_TRUE(hint.contains(QString::fromStdString(gone + ": nelze otevřít – síťový převodník odmítl spojení")))
        << hint.toStdString();
    EXPECT_TRUE(hint.endsWith(QString::fromStdString(server.portName() + ": převodník odpovídá")))
        << hint.toStdString();
}

} // namespace
