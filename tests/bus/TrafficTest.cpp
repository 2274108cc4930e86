#include "bus/BusLink.h"
#include "bus/Traffic.h"
#include "sim/SimBus.h"
#include "units/UnitScan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The log of one operation: the port opened, then the given steps, at a
// fixed time so that the lines can be compared whole.
struct TrafficTest : ::testing::Test {
    SimBus bus;
    BusLink link{bus};
    TrafficLog log;
    const QTime at{10, 20, 30, 456};

    TrafficTest()
    {
        link.setPortName("COM3");
        link.baudRate = 19200;
        link.tap = [this](const TrafficEvent& e) { log.add(e, at); };
    }

    QStringList lines() const { return log.linesFrom(0); }
};

} // namespace

TEST_F(TrafficTest, AScanStepWithAUnitAndASilentAddress)
{
    bus.addPort(3, {SimDevice::unit(1, "VOQ ", 0x45, 0x3039)});
    link.OtevriPort();
    ASSERT_TRUE(scanAddress(link, 1).has_value());
    EXPECT_FALSE(scanAddress(link, 2).has_value());
    link.ZavriPort();

    const QString h = QStringLiteral("10:20:30.456  COM3 19200 Bd  ");
    const QString request = QStringLiteral("05/5 1D/29 00/0 00/0 00/0 00/0 00/0 E3/227");
    const QStringList expected = {
        h + "port otevřen",
        // The address byte goes with mark parity; the port is closed and
        // opened again for the data.
        h + "→ adresa (mark)  01/1",
        h + "port zavřen",
        h + "port otevřen",
        h + "→ data (space)   " + request,
        h + "← odpověď        FC/252 AA/170 56/86 4F/79 51/81 20/32 45/69 FB/251  – v pořádku",
        // Asked twice again, the address gives the same identification.
        h + "→ adresa (mark)  01/1",
        h + "port zavřen",
        h + "port otevřen",
        h + "→ data (space)   " + request,
        h + "← odpověď        FC/252 AA/170 56/86 4F/79 51/81 20/32 45/69 FB/251  – v pořádku",
        h + "→ adresa (mark)  01/1",
        h + "port zavřen",
        h + "port otevřen",
        h + "→ data (space)   " + request,
        h + "← odpověď        FC/252 AA/170 56/86 4F/79 51/81 20/32 45/69 FB/251  – v pořádku",
        h + "→ adresa (mark)  01/1",
        h + "port zavřen",
        h + "port otevřen",
        h + "→ data (space)   09/9",
        h + "← odpověď        FC/252 39/57 30/48 97/151  – v pořádku",
        h + "→ adresa (mark)  02/2",
        h + "port zavřen",
        h + "port otevřen",
        h + "→ data (space)   " + request,
        h + "← odpověď        – bez odpovědi",
        h + "port zavřen",
    };
    EXPECT_EQ(lines(), expected);
}

TEST_F(TrafficTest, EveryWayAReplyCanEnd)
{
    struct Case {
        SimFault::Kind fault;
        int cutAfter;
        const char* ending;
    } cases[] = {
        {SimFault::Kind::None, 0, "FC/252 AA/170 42/66 59/89 58/88 20/32 21/33 22/34  – v pořádku"},
        // A refused answer: its rest is read with it, and said to be that.
        {SimFault::Kind::WrongAck, 0, "FD/253 AA/170 42/66 59/89 58/88 20/32 21/33 22/34  – chybný potvrzovací bajt"},
        {SimFault::Kind::CutShort, 3, "FC/252 AA/170 42/66  – neúplná odpověď"},
        {SimFault::Kind::BadSum, 0, "FC/252 AA/170 42/66 59/89 58/88 20/32 21/33 23/35  – chybný kontrolní součet"},
        {SimFault::Kind::Silent, 0, "– bez odpovědi"},
    };
    bus.addPort(3, {SimDevice::converter("BYX ")});
    for (const Case& c : cases) {
        SimFault fault{c.fault};
        fault.cutAfter = c.cutAfter;
        bus.device(3, 255)->identFault = fault;
        log.clear();
        link.OtevriPort();
        link.identify(255);
        link.ZavriPort();
        // The reply, then for a refused answer the note on its rest, then
        // the close.
        const size_t notes = c.fault == SimFault::Kind::WrongAck ? 1 : 0;
        ASSERT_GE(log.size(), 2u + notes);
        EXPECT_EQ(log.line(log.size() - 2 - notes),
                  "10:20:30.456  COM3 19200 Bd  ← odpověď        " + QString::fromUtf8(c.ending));
        if (notes)
            EXPECT_TRUE(log.line(log.size() - 2).contains(QStringLiteral("zbytek odmítnuté odpovědi")))
                << log.line(log.size() - 2).toStdString();
    }
}

TEST_F(TrafficTest, PortsThatFailAreLoggedWithTheLineError)
{
    bus.addPort(3, {SimDevice::converter()}).opens = false;
    link.OtevriPort();
    EXPECT_EQ(lines(), QStringList{"10:20:30.456  COM3 19200 Bd  port nelze otevřít: port COM3: zařízení nebylo "
                                   "nalezeno (podrobnosti: cannot open)"});
    EXPECT_EQ(link.lastOpenFailure, LineFailure::Missing);

    // Gone after the address byte: the line fails before the data.
    bus.port(3)->opens = true;
    bus.port(3)->vanishAfterBytes = 1;
    log.clear();
    link.OtevriPort();
    EXPECT_THROW(link.identify(255), ESynaSerError);
    EXPECT_TRUE(lines().last().startsWith("10:20:30.456  COM3 19200 Bd  chyba linky: port COM3: zařízení bylo "
                                          "odpojeno"))
        << lines().last().toStdString();
    // Said once.
    EXPECT_EQ(lines().filter(QStringLiteral("chyba linky")).size(), 1) << lines().join('\n').toStdString();

    // Gone while the reply comes: a line error, not a silent device.
    bus.port(3)->gone = false;
    bus.port(3)->vanishAfterBytes = 9;
    log.clear();
    link.OtevriPort();
    EXPECT_THROW(link.identify(255), ESynaSerError);
    const QStringList tail = lines().mid(lines().size() - 2);
    ASSERT_EQ(tail.size(), 2);
    EXPECT_TRUE(tail[0].startsWith("10:20:30.456  COM3 19200 Bd  chyba linky: port COM3: zařízení bylo odpojeno"))
        << tail[0].toStdString();
    EXPECT_EQ(tail[1], "10:20:30.456  COM3 19200 Bd  ← odpověď        – bez odpovědi");
    link.ZavriPort();
}

TEST(TrafficLog, KeepsTheNewestLinesUpToItsBound)
{
    TrafficLog log(5);
    for (int i = 0; i < 8; ++i)
        log.add({TrafficEvent::Kind::Address, "COM1", 2400, {static_cast<uint8_t>(i)}, {}, {}}, QTime(0, 0));
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log.added(), 8u);
    EXPECT_TRUE(log.line(0).endsWith("03/3"));
    EXPECT_TRUE(log.line(4).endsWith("07/7"));
    // A viewer that had seen 6 lines gets the last two; one that had seen
    // only one gets what is still kept.
    EXPECT_EQ(log.linesFrom(6).size(), 2);
    EXPECT_EQ(log.linesFrom(1).size(), 5);
    EXPECT_TRUE(log.linesFrom(8).isEmpty());
    log.clear();
    EXPECT_EQ(log.size(), 0u);
    EXPECT_TRUE(log.linesFrom(0).isEmpty());
}

TEST(TrafficLog, SavesItsLinesOrSaysItCannot)
{
    QTemporaryDir dir;
    TrafficLog log;
    log.add({TrafficEvent::Kind::Open, "COM3", 19200, {}, {}, {}}, QTime(8, 0));
    log.add({TrafficEvent::Kind::Close, "COM3", 19200, {}, {}, {}}, QTime(8, 0, 1));
    const QString path = dir.filePath("log.txt");
    ASSERT_TRUE(log.save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), "08:00:00.000  COM3 19200 Bd  port otevřen\n"
                                                 "08:00:01.000  COM3 19200 Bd  port zavřen\n");
    // A folder where the file should be, and a folder that does not exist.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken"));
    EXPECT_FALSE(log.save(dir.filePath("taken")));
    EXPECT_FALSE(log.save(dir.filePath("missing/log.txt")));
}
