#pragma once

#include <string>

// A text from outside the program (a process's name, a path) as it is
// printed, free of Qt so that the line's code can use it: every control
// character (C0, DEL, C1) as its JSON escape ("\u001b"), as the site file's
// texts are printed, and every byte that is no part of a UTF-8 character as
// "\xNN". Nothing it holds then reaches a terminal or a window raw, and the
// text stays on one line.
std::string printableText(const std::string& text);
