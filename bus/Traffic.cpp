/*
 * Turns bus events into Czech log lines and keeps the newest of them for a viewer or a file. An
 * event is formatted once, when it is added; only the finished text is stored, so reading and
 * saving never go back to the event. A running count of added lines ties each stored line to its
 * number. Nothing here locks, so a log used from several threads needs its calls serialised by the
 * caller.
 */
#include "bus/Traffic.h"

#include "settings/CheckedFile.h"

#include <QStringList>

namespace {

QString byteText(uint8_t b)
{
    // The hex part is padded to two digits and the decimal part is not: 10 gives "0A/10".
    return QStringLiteral("%1/%2").arg(b, 2, 16, QLatin1Char('0')).arg(b).toUpper();
}

QString bytesText(const std::vector<uint8_t>& bytes)
{
    QStringList parts;
    for (uint8_t b : bytes)
        parts << byteText(b);
    return parts.join(QLatin1Char(' '));
}

} // namespace

QString outcomeWords(TrafficEvent::Outcome outcome)
{
    // With no default label, a compiler can warn when a new outcome is not handled.
    switch (outcome) {
    case TrafficEvent::Outcome::NoAnswer:
        return QStringLiteral("bez odpovědi");
    case TrafficEvent::Outcome::WrongAck:
        return QStringLiteral("chybný potvrzovací bajt");
    case TrafficEvent::Outcome::Incomplete:
        return QStringLiteral("neúplná odpověď");
    case TrafficEvent::Outcome::BadSum:
        return QStringLiteral("chybný kontrolní součet");
    case TrafficEvent::Outcome::Trailing:
        return QStringLiteral("po odpovědi přišly další bajty, odpověď nepřijata");
    case TrafficEvent::Outcome::Valid:
        break;
    }
    return QStringLiteral("v pořádku");
}

QString trafficLine(const TrafficEvent& e, const QTime& at)
{
    // The speed is right-aligned in five places, so for one port 2400 and 19200 leave the text
    // after them in the same column.
    const QString head = QStringLiteral("%1  %2 %3 Bd  ")
                             .arg(at.toString(QStringLiteral("HH:mm:ss.zzz")), QString::fromStdString(e.port))
                             .arg(e.baud, 5);
    switch (e.kind) {
    case TrafficEvent::Kind::Open:
        return head + QStringLiteral("port otevřen");
    case TrafficEvent::Kind::OpenFailed:
        return head + QStringLiteral("port nelze otevřít: ") + QString::fromStdString(e.error);
    case TrafficEvent::Kind::Close:
        return head + QStringLiteral("port zavřen");
    case TrafficEvent::Kind::LateBytes:
        return head + QStringLiteral("← opožděné bajty zahozeny  ") + bytesText(e.bytes);
    case TrafficEvent::Kind::EarlyBytes:
        return head + QStringLiteral("← bajty před odesláním požadavku zahozeny  ") + bytesText(e.bytes);
    case TrafficEvent::Kind::Note:
        return head + QString::fromStdString(e.error);
    case TrafficEvent::Kind::Address:
        return head + QStringLiteral("→ adresa (mark)  ") + bytesText(e.bytes);
    case TrafficEvent::Kind::InBandSwitch:
        return head + QStringLiteral("parita přepnuta na space bez zavření portu (síťová linka)");
    case TrafficEvent::Kind::Data:
        return head + QStringLiteral("→ data (space)   ") + bytesText(e.bytes);
    case TrafficEvent::Kind::Reply: {
        QString text = head + QStringLiteral("← odpověď        ");
        // A reply without bytes goes straight to its outcome, with no gap left for them.
        if (!e.bytes.empty())
            text += bytesText(e.bytes) + QStringLiteral("  ");
        return text + QStringLiteral("– ") + outcomeWords(e.outcome);
    }
    case TrafficEvent::Kind::LineError:
        break;
    }
    return head + QStringLiteral("chyba linky: ") + QString::fromStdString(e.error);
}

void TrafficLog::add(const TrafficEvent& event, const QTime& at)
{
    lines_.push_back(trafficLine(event, at));
    // Counts lines that are dropped later too. With a maxLines_ of 0 the loop below removes even
    // the new line, yet its number is used up.
    ++added_;
    while (lines_.size() > maxLines_)
        lines_.pop_front();
}

void TrafficLog::clear()
{
    // added_ stays as it is, so numbering goes on and a viewer's remembered position remains
    // valid.
    lines_.clear();
}

QStringList TrafficLog::linesFrom(uint64_t from) const
{
    QStringList list;
    // Number of the oldest kept line: 120 added and 100 kept give 20. Asking from 5 then starts at
    // 20, and asking from 120 or above gives an empty list.
    const uint64_t first = added_ - lines_.size();
    for (uint64_t n = std::max(from, first); n < added_; ++n)
        list << lines_[static_cast<size_t>(n - first)];
    return list;
}

bool TrafficLog::save(const QString& path, const QString& header, QString* problem) const
{
    // Lines end as the system's text files do.
#ifdef Q_OS_WIN
    const char* const lineEnd = "\r\n";
#else
    const char* const lineEnd = "\n";
#endif
    QByteArray text;
    if (!header.isEmpty()) {
        QString lines = header;
        text += lines.replace(QLatin1Char('\n'), QLatin1String(lineEnd)).toUtf8() + lineEnd;
    }
    for (const QString& line : lines_)
        text += line.toUtf8() + lineEnd;
    const QString failure = writeCheckedFile(path, text);
    // Written on success as well, when the empty text clears an earlier message.
    if (problem)
        *problem = failure;
    return failure.isEmpty();
}
