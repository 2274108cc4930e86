#include "units/UnitListFile.h"

#include "settings/CheckedFile.h"
#include "settings/FilesFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

namespace {

// Pads a text that is shorter than its field; never part of a real text.
const QChar filler(static_cast<char16_t>(0xFFFF));

struct Field {
    QString UnitRow::*text;
    int width;
};

// The record's fields in file order; their widths add up to 20.
const Field fields[] = {
    {&UnitRow::addr, 3},
    {&UnitRow::type, 4},
    {&UnitRow::firmware, 5},
    {&UnitRow::serial, 8},
};

int addend(int position)
{
    return 31 * position + 7;
}

void appendInt32(QByteArray& out, qint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

UnitRow decodeRecord(const char* record)
{
    UnitRow row;
    int position = 1;
    for (const Field& field : fields) {
        QString text;
        for (int i = 0; i < field.width; ++i, ++position) {
            const qint32 value = qFromLittleEndian<qint32>(record + (position - 1) * 4);
            const auto code = static_cast<char16_t>((static_cast<quint32>(value) & 0xFFFF) - addend(position));
            text += QChar(code);
        }
        while (text.endsWith(filler))
            text.chop(1);
        row.*field.text = text;
    }
    return row;
}

} // namespace

QString unitsFilePath()
{
    return filesPath(QStringLiteral("Jednotky.dat"));
}

QByteArray encodeUnitList(const std::vector<UnitRow>& rows)
{
    QByteArray out;
    out.reserve(static_cast<int>(rows.size()) * unitRecordBytes);
    for (const UnitRow& row : rows) {
        int position = 1;
        for (const Field& field : fields) {
            const QString text = (row.*field.text).left(field.width);
            for (int i = 0; i < field.width; ++i, ++position) {
                const QChar ch = i < text.size() ? text.at(i) : filler;
                appendInt32(out, static_cast<qint32>(ch.unicode()) + addend(position));
            }
        }
    }
    return out;
}

DecodedUnitList decodeUnitList(const QByteArray& data)
{
    DecodedUnitList result;
    // Only whole integers count: stray bytes after the last one are no data.
    const int integers = data.size() / 4;
    const int records = integers / unitRecordChars;
    for (int r = 0; r < records; ++r) {
        UnitRow row = decodeRecord(data.constData() + r * unitRecordBytes);
        bool isNumber = false;
        row.addr.toInt(&isNumber, 10);
        if (!isNumber) {
            result.failed = true;
            return result;
        }
        result.rows.push_back(row);
    }
    if (integers % unitRecordChars != 0)
        result.failed = true;
    return result;
}

namespace {

// A save writes the new list beside the old one under this name plus six
// random characters, then puts it in the old one's place. The name is our
// own, so that a leftover of a killed save is never mistaken for a file of
// the user's, such as a copy named "Jednotky.dat.zaloha".
const QString saveSuffix = QString::fromLatin1(saveFileSuffix);

} // namespace

void removeLeftoverSaveFiles(const QString& path)
{
    const QFileInfo list(path);
    const QRegularExpression leftover(
        QStringLiteral("^%1%2[A-Za-z0-9]{6}$")
            .arg(QRegularExpression::escape(list.fileName()), QRegularExpression::escape(saveSuffix)));
    QDir folder = list.absoluteDir();
    const QStringList names = folder.entryList({list.fileName() + saveSuffix + QStringLiteral("??????")},
                                               QDir::Files | QDir::Hidden | QDir::CaseSensitive);
    for (const QString& name : names) {
        if (leftover.match(name).hasMatch())
            folder.remove(name);
    }
}

LoadedUnitList loadUnitList(const QString& path)
{
    removeLeftoverSaveFiles(path);
    LoadedUnitList result;
    // Only a regular file of a list's size is read: a FIFO in its place
    // would hold the program, a link to /dev/zero or a huge file would never
    // end; they are refused, and so is any link.
    CheckedFileContents file = readCheckedFile(path, maxUnitListFileSize);
    if (file.missing())
        return result;
    if (!file.read()) {
        result.status = LoadStatus::Unreadable;
        result.problem = file.problem;
        return result;
    }
    DecodedUnitList decoded = decodeUnitList(file.data);
    result.rows = std::move(decoded.rows);
    result.status = decoded.failed ? LoadStatus::Failed : LoadStatus::Loaded;
    return result;
}

bool saveUnitList(const QString& path, const std::vector<UnitRow>& rows, QString* problem)
{
    removeLeftoverSaveFiles(path);
    // The new list is written completely and put on disk beside the old
    // one, and only then takes its place in one step; on any failure the
    // old list stays as it was. Only a regular file is replaced: a link, a
    // FIFO or a device in its place is refused.
    const QString failure = writeCheckedFile(path, encodeUnitList(rows));
    if (problem)
        *problem = failure;
    return failure.isEmpty();
}

QString unitSummary(int n)
{
    if (n == 1)
        return QStringLiteral("V seznamu je 1 jednotka");
    if (n >= 2 && n <= 4)
        return QStringLiteral("V seznamu jsou %1 jednotky").arg(n);
    return QStringLiteral("V seznamu je %1 jednotek").arg(n);
}

std::vector<UnitRow> rowsOf(const std::vector<Unit>& units)
{
    std::vector<UnitRow> rows;
    for (const Unit& unit : units)
        rows.push_back(unit.row());
    return rows;
}

ListedAt unitListedAt(const LoadedUnitList& list, uint8_t address)
{
    ListedAt at;
    if (list.status == LoadStatus::NoFile)
        return at;
    if (list.status != LoadStatus::Loaded) {
        at.state = ListedAt::State::Unusable;
        return at;
    }
    at.state = ListedAt::State::NotListed;
    for (const Unit& unit : unitsOfRows(list.rows)) {
        if (unit.address != address)
            continue;
        at.state = unit.firmwareNumber ? ListedAt::State::Listed : ListedAt::State::Damaged;
        at.unit = unit;
        break;
    }
    return at;
}
