// Text the archiver's core needs without the system: UTF-8 both ways, paths as the user knows them,
// and the checks a name must pass to be stored.
#pragma once

#include <string>

namespace archiver {

// UTF-16 (or, where wchar_t has 32 bits, UTF-32) to UTF-8 and back. An unpaired surrogate or an
// invalid byte sequence becomes U+FFFD, as the system's own conversion does.
std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

// Whether every surrogate in `text` is half of a pair (a name with a lone one cannot be UTF-8).
bool PairedSurrogates(const std::wstring& text);

// A path as the user knows it: without the \\?\ or \\?\UNC\ prefix.
std::wstring DisplayPath(const std::wstring& path);

// Whether two ASCII texts are equal ignoring the case of A-Z (as file systems compare ".tmp").
bool EqualsAsciiIgnoringCase(const std::wstring& a, const std::wstring& b);

} // namespace archiver
