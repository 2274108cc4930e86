#pragma once

// The serial ports of the system the program is built for: the termios
// layer with the COM rule on POSIX, the Win32 comm API on Windows.
#ifdef _WIN32
#include "bus/Win32Serial.h"
using SystemPorts = Win32PortSystem;
#else
#include "bus/PosixSerial.h"
using SystemPorts = PosixPortSystem;
#endif
