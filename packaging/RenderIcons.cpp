#include "widgets/ImageList.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include <cstdio>
#include <vector>

// Writes the application icon, the window's icon (picture 0 of the image
// list) drawn afresh at each size:
//   kavor-config-icons OUT_DIR NAME SIZE...   for the desktop's hicolor icon
//                                             theme, as
//                                             OUT_DIR/<size>x<size>/apps/NAME.png
//   kavor-config-icons --ico FILE SIZE...     one Windows icon file with
//                                             every size, for the programs,
//                                             the setup program and the
//                                             Start menu entry

namespace {

void putU16(QByteArray& out, unsigned value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void putU32(QByteArray& out, unsigned value)
{
    putU16(out, value & 0xFFFF);
    putU16(out, value >> 16);
}

// One image of an icon file as Windows reads it at every size: a 32-bit
// bitmap without its file header, twice as high as the image (the colours
// bottom-up, then the transparency mask, one bit a pixel); the 256-pixel
// image as PNG, as Windows keeps that size.
QByteArray icoImage(const QImage& drawn)
{
    const QImage image = drawn.convertToFormat(QImage::Format_ARGB32);
    if (image.width() >= 256) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png;
    }
    const int w = image.width();
    const int h = image.height();
    const int maskRow = (w + 31) / 32 * 4;
    QByteArray out;
    putU32(out, 40); // BITMAPINFOHEADER
    putU32(out, unsigned(w));
    putU32(out, unsigned(2 * h));
    putU16(out, 1);  // planes
    putU16(out, 32); // bits a pixel
    putU32(out, 0);  // BI_RGB
    putU32(out, unsigned(w * h * 4 + maskRow * h));
    putU32(out, 0);
    putU32(out, 0);
    putU32(out, 0);
    putU32(out, 0);
    for (int y = h - 1; y >= 0; --y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            out.append(char(qBlue(line[x])));
            out.append(char(qGreen(line[x])));
            out.append(char(qRed(line[x])));
            out.append(char(qAlpha(line[x])));
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(maskRow, '\0');
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if (qAlpha(line[x]) == 0)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        out.append(row);
    }
    return out;
}

// The icon file: its header, one directory entry for each image, then the
// images.
QByteArray icoFile(const std::vector<QImage>& images)
{
    std::vector<QByteArray> data;
    for (const QImage& image : images)
        data.push_back(icoImage(image));
    QByteArray out;
    putU16(out, 0);
    putU16(out, 1); // an icon, not a cursor
    putU16(out, unsigned(images.size()));
    unsigned offset = 6 + 16 * unsigned(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const int size = images[i].width();
        out.append(char(size >= 256 ? 0 : size)); // 0 stands for 256
        out.append(char(size >= 256 ? 0 : size));
        out.append(char(0)); // no palette
        out.append(char(0));
        putU16(out, 1);
        putU16(out, 32);
        putU32(out, unsigned(data[i].size()));
        putU32(out, offset);
        offset += unsigned(data[i].size());
    }
    for (const QByteArray& d : data)
        out.append(d);
    return out;
}

// The sizes from the arguments, drawn; none when one is no size from 1 to
// 256.
bool drawSizes(int argc, char** argv, int first, std::vector<QImage>& images)
{
    for (int i = first; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        const QImage image = ok && size >= 1 && size <= 256 ? ImageList1::image(0, size) : QImage();
        if (image.isNull()) {
            std::fprintf(stderr, "bad size %s\n", argv[i]);
            return false;
        }
        images.push_back(image);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUT_DIR NAME SIZE...\n       %s --ico FILE SIZE...\n", argv[0], argv[0]);
        return 2;
    }
    std::vector<QImage> images;
    if (!drawSizes(argc, argv, 3, images))
        return 2;

    if (QString::fromLocal8Bit(argv[1]) == QLatin1String("--ico")) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        const QByteArray bytes = icoFile(images);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }

    const QString outDir = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (const QImage& image : images) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(outDir).arg(image.width());
        const QString file = QStringLiteral("%1/%2.png").arg(dir, name);
        if (!QDir().mkpath(dir) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
