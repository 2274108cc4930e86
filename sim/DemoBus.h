#pragma once

#include "sim/SimBus.h"

#include <memory>

// The installation the demo program runs on: COM1 with nothing attached and
// COM3 with a USB converter and units of every type, configurable and not.
std::unique_ptr<SimBus> makeDemoBus(SimBus::Timing timing);
