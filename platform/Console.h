#pragma once

// The console of a command-line program, on POSIX and on Windows.

// From now on Ctrl+C only raises a flag that interruptRequested() reports:
// the program ends what it is doing at its next wait, and releases the port
// before it ends. A second Ctrl+C ends the program at once. POSIX catches
// SIGINT; Windows takes Ctrl+C and Ctrl+Break with SetConsoleCtrlHandler.
void catchInterrupt();
bool interruptRequested();

// Whether standard error goes to a terminal (a console on Windows), where
// progress is shown.
bool standardErrorIsTerminal();

// Makes the console show UTF-8 output as such: on Windows it switches the
// console's output code page to UTF-8 and lets it take the escape sequences
// that progress lines use. Nothing to do on POSIX.
void useUtf8Console();

// For a window program's own output (--version, --help): on Windows a
// program without a console of its own writes into the console it was
// started from, when there is one and its output is not redirected; the
// console then shows UTF-8 too. Nothing to do on POSIX.
void useParentConsole();
