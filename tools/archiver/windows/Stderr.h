// The archiver's stderr.
#pragma once

#include <string>

namespace archiver {

// Writes a line to stderr if there is one: to the console as wide text, otherwise as UTF-8.
void WriteStderrLine(const std::wstring& line);

// The same for a line of ASCII, without touching the heap: for the last words of a process
// whose heap or stack may be what failed.
void WriteStderrAscii(const char* line);

} // namespace archiver
