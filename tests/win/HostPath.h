// A path of the build machine as the sandbox's Windows sees it: through drive Z:, "/a/b" is
// "Z:\a\b".
#pragma once

#include <string>

namespace wintest {

inline std::wstring HostPath(const char* unixPath) {
    std::wstring path = L"Z:";
    for (const char* c = unixPath; *c; ++c)
        path += *c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(*c));
    return path;
}

} // namespace wintest
