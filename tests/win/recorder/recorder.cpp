// A recording stand-in for the archiver: appends the parameter text it was started with, one
// line per start, to the file named by BACKUP_RECORD (default C:\recorded-starts.txt), in UTF-8.
// The line holds everything after the program name, exactly as the command line carries it.
#include <windows.h>

#include <string>

namespace {

// The command line without the program name (quoted or not) and the one blank that follows it.
std::wstring ParameterText(const wchar_t* line) {
    const wchar_t* p = line;
    if (*p == L'"') {
        ++p;
        while (*p && *p != L'"')
            ++p;
        if (*p)
            ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t')
            ++p;
    }
    if (*p == L' ' || *p == L'\t')
        ++p;
    return p;
}

} // namespace

int wmain() {
    wchar_t path[MAX_PATH] = L"C:\\recorded-starts.txt";
    GetEnvironmentVariableW(L"BACKUP_RECORD", path, MAX_PATH);

    const std::wstring text = ParameterText(GetCommandLineW()) + L"\n";
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                          nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(), bytes,
                        nullptr, nullptr);

    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    const BOOL ok =
        WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == utf8.size() ? 0 : 1;
}
