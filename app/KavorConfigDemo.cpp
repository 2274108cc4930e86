#include "app/KavorConfig1.h"
#include "app/ProgramTexts.h"
#include "app/QtTranslation.h"
#include "settings/StoredSettings.h"
#include "sim/DemoBus.h"

#include <QApplication>

// Kavor Config on a simulated installation, for trying the tool without
// hardware: the bus runs at real wire speed.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(programName);
    installQtTranslation(app);
    // The first run's settings let the first scan reach every demo unit. If
    // they cannot be written, the window says so when it stores its own.
    startDemoSettings(StoredSettings::defaultPath());
    auto bus = makeDemoBus(SimBus::Timing::Wire);
    THlavni1 window(*bus);
    window.show();
    return app.exec();
}
