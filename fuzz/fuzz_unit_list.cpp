// The unit list file as it may be found on disk: any bytes at all.
//
// Decoding never fails on the rows it hands back, those rows encode back to
// records that decode to the same rows, and loading the bytes from a file
// gives what decoding them gives.
#include "units/UnitListFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

QTemporaryDir* workDir()
{
    static QTemporaryDir dir;
    return &dir;
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const DecodedUnitList decoded = decodeUnitList(bytes);
    check(decoded.rows.size() * unitRecordBytes <= size);
    if (!decoded.failed)
        check(decoded.rows.size() == size / 4 / unitRecordChars);

    const QByteArray again = encodeUnitList(decoded.rows);
    check(static_cast<size_t>(again.size()) == decoded.rows.size() * unitRecordBytes);
    const DecodedUnitList round = decodeUnitList(again);
    check(!round.failed);
    check(round.rows == decoded.rows);

    const QString path = workDir()->filePath(QStringLiteral("Jednotky.dat"));
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    check(file.write(bytes) == bytes.size());
    file.close();
    const LoadedUnitList loaded = loadUnitList(path);
    check(loaded.rows == decoded.rows);
    check((loaded.status == LoadStatus::Loaded) == !decoded.failed);
    return 0;
}
