#include "sim/TtyTrace.h"

#include <QFile>
#include <QRegularExpression>

#include <map>

namespace {

// The bytes of a string strace printed with -xx: "\x01\xff".
std::vector<uint8_t> hexString(const QString& text)
{
    std::vector<uint8_t> bytes;
    static const QRegularExpression hex(QStringLiteral(R"(\\x([0-9a-f]{2}))"));
    for (auto it = hex.globalMatch(text); it.hasNext();)
        bytes.push_back(static_cast<uint8_t>(it.next().captured(1).toUInt(nullptr, 16)));
    return bytes;
}

} // namespace

std::vector<TtyByte> ttyWritesInTrace(const QString& traceFile)
{
    QFile file(traceFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The tty is whichever descriptor has its line set; the parity of each
    // is the one it was last set to. Some strace versions name the request
    // by both of its meanings ("SNDCTL_TMR_START or TCSETS").
    static const QRegularExpression setLine(
        QStringLiteral(R"(ioctl\((\d+), (?:\w+ or )?TCSETS\w*, \{.*c_cflag=([A-Z0-9|]+))"));
    static const QRegularExpression write(QStringLiteral(R"(\b(write|writev)\((\d+), (.*)$)"));
    std::map<int, char> parity;
    std::vector<TtyByte> bytes;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromLatin1(raw);
        if (const QRegularExpressionMatch m = setLine.match(line); m.hasMatch()) {
            const QStringList flags = m.captured(2).split(QLatin1Char('|'));
            // A pty clears PARENB whenever its line is set, and a program
            // that reads the settings back and sets them again, one at a
            // time (Wine does), writes them without it: mark and space show
            // in CMSPAR and PARODD alone.
            const bool spaceOrMark = flags.contains(QStringLiteral("CMSPAR"));
            parity[m.captured(1).toInt()] = !spaceOrMark ? 'N' : flags.contains(QStringLiteral("PARODD")) ? 'M' : 'S';
            continue;
        }
        const QRegularExpressionMatch m = write.match(line);
        if (!m.hasMatch())
            continue;
        const auto tty = parity.find(m.captured(2).toInt());
        if (tty == parity.end())
            continue;
        // The written strings, up to the count or the iovec list's end.
        QString args = m.captured(3);
        args = args.left(m.captured(1) == QStringLiteral("write") ? args.lastIndexOf(QLatin1Char(','))
                                                                  : args.lastIndexOf(QLatin1Char(']')));
        std::vector<uint8_t> written = hexString(args);
        static const QRegularExpression result(QStringLiteral(R"(\) = (\d+)$)"));
        if (const QRegularExpressionMatch r = result.match(line); r.hasMatch())
            written.resize(std::min<size_t>(written.size(), r.captured(1).toULongLong()));
        for (uint8_t b : written)
            bytes.push_back({b, tty->second});
    }
    return bytes;
}
