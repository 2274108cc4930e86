#include "CliTestFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

// --trace: the traffic log's lines on standard error, as the bus goes, and
// nothing of them on standard output.

namespace {

// The trace's lines without their time of day, which is the clock's; every
// line but the program's own messages must have one.
QStringList untimed(const QString& err)
{
    static const QRegularExpression time(QStringLiteral("^[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}  "));
    QStringList lines;
    for (const QString& line : err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QStringLiteral("kavor-cli: ")))
            continue;
        const QRegularExpressionMatch m = time.match(line);
        EXPECT_TRUE(m.hasMatch()) << line.toStdString();
        lines << line.mid(m.capturedLength());
    }
    return lines;
}

// The bytes the trace says went out, each with the parity it names:
// "→ adresa (mark)  04/4" and "→ data (space)   05/5 1D/29 …".
std::vector<std::pair<uint8_t, Parity>> tracedBytes(const QStringList& lines)
{
    std::vector<std::pair<uint8_t, Parity>> bytes;
    for (const QString& line : lines) {
        Parity parity;
        if (line.contains(QStringLiteral("→ adresa (mark)")))
            parity = Parity::Mark;
        else if (line.contains(QStringLiteral("→ data (space)")))
            parity = Parity::Space;
        else
            continue;
        const QString list = line.section(QStringLiteral(")"), 1).trimmed();
        for (const QString& byte : list.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            bytes.emplace_back(static_cast<uint8_t>(byte.section(QLatin1Char('/'), 1).toInt()), parity);
    }
    return bytes;
}

TEST_F(CliTest, TraceShowsEveryByteWithItsParityAndEachReply)
{
    saveInstallationList();
    const Run r = run({"--trace", "read", "4", "--port", "COM3"});
    ASSERT_EQ(r.exit, exitOk) << r.err.toStdString();
    EXPECT_EQ(r.out, "door_contact=on\nbutton_input1=off\nbutton_input2=off\ntoggle_mode=off\n"
                     "alarm_sound=off\nidle_led_blink=on\n");

    const QStringList lines = untimed(r.err);
    ASSERT_GE(lines.size(), 6) << r.err.toStdString();
    const QString head = QStringLiteral("COM3  2400 Bd  ");
    EXPECT_EQ(lines.first(), head + "port otevřen");
    EXPECT_EQ(lines.last(), head + "port zavřen");
    // The identification of the unit before the read: its address with
    // mark parity, the request with space parity, the reply and its outcome.
    EXPECT_TRUE(lines.contains(head + "→ adresa (mark)  04/4")) << r.err.toStdString();
    EXPECT_TRUE(lines.contains(head + "→ data (space)   05/5 1D/29 00/0 00/0 00/0 00/0 00/0 E3/227"))
        << r.err.toStdString();
    EXPECT_TRUE(
        lines.filter(QRegularExpression(QStringLiteral("^COM3  2400 Bd  ← odpověď        FC/252 .*  – v pořádku$")))
            .size()
        >= 2)
        << r.err.toStdString();
    // Every byte the bus received is in the trace, in order, with the
    // parity it had on the wire.
    EXPECT_EQ(tracedBytes(lines), wire());
}

// Faults of the line are traced as the window's log shows them; the JSON on
// standard output stays whole.
TEST_F(CliTest, TraceShowsLateRepliesAndSilenceAndKeepsTheJsonClean)
{
    bus.device(3, 1)->identFault = SimFault::late(1300);
    const Run r = run({"scan", "--to", "2", "--port", "COM3", "--json", "--trace"});
    // The late reply is evidence of a unit that the scan may miss.
    ASSERT_EQ(r.exit, exitUnitFailed) << r.err.toStdString();
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(r.out.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
    EXPECT_TRUE(json.isObject());

    const QStringList lines = untimed(r.err);
    const QString head = QStringLiteral("COM3  2400 Bd  ");
    // Silence at address 0, and the late reply of unit 1 behind unit 2's:
    // that reply is refused, the rest dropped before the next exchange.
    EXPECT_TRUE(lines.contains(head + "← odpověď        – bez odpovědi")) << r.err.toStdString();
    EXPECT_EQ(lines
                  .filter(QRegularExpression(QStringLiteral("^COM3  2400 Bd  ← odpověď        FC/252 .*  – po odpovědi "
                                                            "přišly další bajty, odpověď nepřijata$")))
                  .size(),
              1)
        << r.err.toStdString();
    EXPECT_EQ(lines.filter(head + "← opožděné bajty zahozeny  ").size(), 1) << r.err.toStdString();
    EXPECT_EQ(tracedBytes(lines), wire());
}

// Without --trace nothing of the bus is said.
TEST_F(CliTest, NoTraceWithoutTheOption)
{
    saveInstallationList();
    const Run r = run({"read", "4", "--port", "COM3"});
    EXPECT_EQ(r.exit, exitOk);
    EXPECT_EQ(r.err, "");
}

} // namespace
