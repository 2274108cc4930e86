#include "widgets/ImageList.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

// Writes the application icon for the desktop's hicolor icon theme: the
// window's icon (picture 0 of the image list) drawn afresh at each size,
// as OUT_DIR/<size>x<size>/apps/NAME.png.
//   kavor-config-icons OUT_DIR NAME SIZE...
int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUT_DIR NAME SIZE...\n", argv[0]);
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        const QImage image = ok ? ImageList1::image(0, size) : QImage();
        if (image.isNull()) {
            std::fprintf(stderr, "bad size %s\n", argv[i]);
            return 2;
        }
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(outDir).arg(size);
        const QString file = QStringLiteral("%1/%2.png").arg(dir, name);
        if (!QDir().mkpath(dir) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
