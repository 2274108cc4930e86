// The settings file as the window reads and writes it, with any content.
//
// Reading the two settings never fails, and a value that a store reports as
// written reads back as that value.
#include "settings/IniSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QDir().mkdir(QStringLiteral("Files"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = QStringLiteral("Files/_config.ini");
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) == static_cast<qint64>(size));
    }
    const IniSettings settings(path);
    settings.readInt(QStringLiteral("UpDown"), QStringLiteral("Adr"), 1);
    const int baud = settings.readInt(QStringLiteral("Radio"), QStringLiteral("Baud"), 2400);
    const int stored = baud == 2400 ? 19200 : 2400;
    if (settings.writeInt(QStringLiteral("Radio"), QStringLiteral("Baud"), stored))
        check(IniSettings(path).readInt(QStringLiteral("Radio"), QStringLiteral("Baud"), -1) == stored);
    return 0;
}
