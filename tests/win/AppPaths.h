// The App Paths key through which the shell finds a program by its bare name, written as an
// installer writes it: the one place the Wine tests register the archiver.
#pragma once

#include <windows.h>

#include <string>

namespace wintest {

// HKLM\...\App Paths\<name> with the program's full path as its default value; ERROR_SUCCESS or
// the registry's error.
inline LONG RegisterAppPath(const std::wstring& name, const std::wstring& program) {
    HKEY key = nullptr;
    const std::wstring path = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + name;
    LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS)
        return rc;
    rc = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(program.c_str()),
                        static_cast<DWORD>((program.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return rc;
}

} // namespace wintest
