#pragma once

#include <string>

// Text for the wide (UTF-16) calls of Windows. Everything else in the
// program passes UTF-8.

std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& utf16);

// The system's words for a Win32 error code (GetLastError), without the
// line break, followed by the code: "Access denied. (5)".
std::string win32ErrorMessage(unsigned long code);
