// The archiver's stderr.
#pragma once

#include <string>

namespace archiver {

// Writes a line to stderr if there is one: to the console as wide text, otherwise as UTF-8.
void WriteStderrLine(const std::wstring& line);

} // namespace archiver
