// Prints what a traced program wrote to a tty, a byte a line: its parity
// ('M' mark, 'S' space, 'N' none) and the byte in hex, "M ff". For comparing
// the wire of kavor-cli under Wine with that of kavor-cli on Linux
// (scripts/windows-test.sh).
//
//   tty-trace TRACE_FILE

#include "sim/TtyTrace.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tty-trace TRACE_FILE\n");
        return 2;
    }
    for (const TtyByte& b : ttyWritesInTrace(QString::fromLocal8Bit(argv[1])))
        std::printf("%c %02x\n", b.parity, b.byte);
    return 0;
}
