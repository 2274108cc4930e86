#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

// The program's small pictures: eight 16 x 16 images with transparency,
// drawn in code on first use and kept for the rest of the run.
//   0 device with a cable       4 padlock (most unit types)
//   1 magnifying glass (scan)   5 door (ZELK units)
//   2 arrow (selected unit)     6 red cross (end the program)
//   3 box with a display        7 USB plug (USB converter)
// An index outside 0..7 gives a null pixmap or icon; the list views use -1
// for "no image".
class ImageList1 {
public:
    static int count();
    static QPixmap pixmap(int index);
    static QIcon icon(int index);
    // Picture `index` drawn afresh at `pixels` x `pixels` (a multiple of 16
    // keeps its lines on whole pixels), for the application icons of the
    // desktop's icon theme. Needs no application object.
    static QImage image(int index, int pixels);
};
