// Finding and reading the archiver's machine-wide files.
#include "windows/MachineFiles.h"

#include "core/Outcome.h"
#include "win32/ErrorText.h"

#include <windows.h>

#include <shlobj.h>

namespace archiver {

// Derives the archiver's folder from the system's common application data folder and reads the
// settings file there. LoadArchiverConfig reports trouble as notes inside the ConfigReading, so a
// caller has no separate error to check.
std::wstring MachineBackupFolder() {
    wchar_t path[MAX_PATH] = L"";
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path)))
        return L"";
    std::wstring folder = path;
    // Avoids a doubled backslash when the system's path already ends in one.
    if (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    return folder + L"\\Backup";
}

ConfigReading LoadArchiverConfig() {
    std::wstring folder = MachineBackupFolder();
    std::wstring path = folder + L"\\" + ArchiverConfigFileName;
    HANDLE file = folder.empty()
                      ? INVALID_HANDLE_VALUE
                      : CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ConfigReading r;
        r.notes.push_back(settingsFile::NotRead(path, win32::ErrorText(GetLastError())));
        return r;
    }
    std::string bytes;
    char buffer[4096];
    DWORD n = 0;
    // The size is checked before each read, so reading stops once 1 MiB is held, however large the
    // file is.
    while (bytes.size() < (1u << 20) && ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0)
        bytes.append(buffer, n);
    CloseHandle(file);
    ConfigReading r = ParseArchiverConfig(bytes);
    // The parser sees only bytes, so the path is added to its notes here.
    for (std::wstring& note : r.notes)
        note = settingsFile::InFile(path, note);
    return r;
}

} // namespace archiver
