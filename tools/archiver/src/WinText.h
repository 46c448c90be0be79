// Text helpers for the Windows side: UTF-8, system error messages, paths and stderr.
#pragma once

#include <string>

namespace archiver {

std::string toUtf8(const std::wstring& text);
std::wstring fromUtf8(const std::string& text);

// The system's text for a Win32 error code, without the trailing line break.
std::wstring systemMessage(unsigned long error);

// The full path of `path` in the \\?\ form, so that long paths work with the file APIs. Returns
// an empty string if the path cannot be resolved.
std::wstring extendedPath(const std::wstring& path);
// A path as the user knows it: without the \\?\ or \\?\UNC\ prefix.
std::wstring displayPath(const std::wstring& path);

// Writes a line to stderr if there is one: to the console as wide text, otherwise as UTF-8.
void writeStderrLine(const std::wstring& line);

} // namespace archiver
