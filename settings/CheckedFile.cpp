/*
 * Joins Qt callers to the platform's checked file functions. A path is first turned into the
 * platform's bytes, then the file is read or replaced, and the resulting status is worded as a
 * Czech message. Reading and writing share notRegular and details, so the same obstacle is
 * described alike both ways.
 */
#include "settings/CheckedFile.h"

#include <QFile>

std::string platformPath(const QString& path)
{
#ifdef Q_OS_WIN
    // On Windows the bytes are UTF-8; elsewhere they follow Qt's encoding for file names.
    return path.toUtf8().toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

QString pathKindWord(PathKind kind)
{
    switch (kind) {
    case PathKind::Link:
        return QStringLiteral("odkaz");
    case PathKind::Folder:
        return QStringLiteral("složka");
    case PathKind::Fifo:
        return QStringLiteral("roura (FIFO)");
    case PathKind::Device:
        return QStringLiteral("zařízení");
    case PathKind::Socket:
        return QStringLiteral("soket");
    case PathKind::Missing:
    case PathKind::Regular:
    case PathKind::Other:
        break;
    }
    // Kinds without a word of their own end here. The switch has no default, so a compiler can
    // warn when a new kind is left out.
    return QStringLiteral("jiný druh souboru");
}

namespace {

QString notRegular(const QString& path, PathKind kind)
{
    // Both arguments go in with one call, so a path that contains "%2" is not taken for a
    // placeholder.
    return QStringLiteral("%1: není obyčejný soubor, ale %2").arg(path, pathKindWord(kind));
}

QString details(int code)
{
    return QString::fromLocal8Bit(fileErrorText(code).c_str());
}

} // namespace

CheckedFileContents readCheckedFile(const QString& path, qint64 maxSize)
{
    CheckedRead read = readRegularFile(platformPath(path), static_cast<std::size_t>(maxSize));
    CheckedFileContents contents;
    contents.status = read.status;
    switch (read.status) {
    case CheckedRead::Status::Read:
        // A copy of the bytes, since read ends with this function.
        contents.data = QByteArray(read.data.data(), static_cast<qsizetype>(read.data.size()));
        break;
    case CheckedRead::Status::Missing:
        // The problem stays empty here; only the status tells a missing file from an empty one
        // that was read.
        break;
    case CheckedRead::Status::NotRegular:
        contents.problem = notRegular(path, read.kind);
        break;
    case CheckedRead::Status::TooLarge:
        // The limit is shown in whole KiB: 65536 bytes read as 64.
        contents.problem = QStringLiteral("%1: soubor je větší než %2 KiB").arg(path).arg(maxSize / 1024);
        break;
    case CheckedRead::Status::Failed:
        contents.problem = QStringLiteral("%1: soubor nelze přečíst (podrobnosti: %2)").arg(path, details(read.error));
        break;
    }
    return contents;
}

QString writeCheckedFile(const QString& path, const QByteArray& data)
{
    const CheckedWrite written = replaceRegularFile(platformPath(path), data.constData(),
                                                    static_cast<std::size_t>(data.size()));
    switch (written.status) {
    case CheckedWrite::Status::Written:
        return {};
    case CheckedWrite::Status::NotRegular:
        return notRegular(path, written.kind);
    case CheckedWrite::Status::Failed:
        break;
    }
    // Only a failed write gets here; the other outcomes returned inside the switch.
    return QStringLiteral("%1: soubor nelze zapsat (podrobnosti: %2)").arg(path, details(written.error));
}
