#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// What a program wrote to a pty, read from a trace of it that strace made
// (strace -f -e trace=write,writev,ioctl -v -xx -s 65536 -o FILE): ser2net in
// front of the bus simulator's pty, or a Windows program under Wine on a COM
// port mapped to one.

// A byte written to the tty, with the parity the tty was set to at that
// moment: 'M' mark, 'S' space, 'N' none or another. A pty keeps no PARENB,
// so mark and space are read from CMSPAR and PARODD, and a pty set to no
// parity after space would show as space.
struct TtyByte {
    uint8_t byte;
    char parity;
};

// Every byte written to a tty, in order. The tty is whichever descriptor
// has its line set (TCSETS*); the parity of a byte is the one its tty was
// last set to. Nothing when the file cannot be read.
std::vector<TtyByte> ttyWritesInTrace(const QString& traceFile);
