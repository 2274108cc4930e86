#include "app/KavorConfig1.h"
#include "sim/DemoBus.h"

#include <QApplication>

// Kavor Config on a simulated installation, for trying the tool without
// hardware: the bus runs at real wire speed.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavor Config"));
    auto bus = makeDemoBus(SimBus::Timing::Wire);
    THlavni1 window(*bus);
    window.show();
    return app.exec();
}
