#pragma once

#include "sim/SimBus.h"

#include <QString>

#include <memory>

// The installation the demo program runs on: COM1 with nothing attached and
// COM3 with a USB converter and units of every type, configurable and not.
std::unique_ptr<SimBus> makeDemoBus(SimBus::Timing timing);

// The highest address of a unit of the demo installation.
int demoHighestUnitAddress();

// The demo's settings file when it has none yet: its highest address is the
// demo's highest unit's, so that a newcomer's first scan finds every unit
// (the real program starts at 1). A file that exists is left as it is.
// False when the new file could not be written.
bool startDemoSettings(const QString& configFile);
