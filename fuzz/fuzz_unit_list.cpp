// The unit list file as it may be found on disk: any bytes at all.
//
// Decoding never fails on the rows it hands back, and those rows encode back
// to records that decode to the same rows. The decoder is fed in memory, so
// that a short run reaches millions of inputs; loading reads the file whole
// and hands it to the same decoder (the unit list's tests check that).
#include "units/UnitListFile.h"

#include <cstdlib>

namespace {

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

    return 0;
}
