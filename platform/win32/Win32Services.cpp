// The folder test, the shell, the wait, the profile file and the error report.
#include "platform/win32/Win32Services.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <vector>

#include "platform/Error.h"
#include "platform/win32/Modal.h"
#include "win32/Handles.h"

namespace win32 {

void ShowErrorReport(const std::wstring& title, const std::wstring& message) {
    MessageBoxW(ActiveOwner(), platform::ErrorReportText(message).c_str(), title.c_str(),
                MB_OK | MB_ICONERROR);
}

bool FileSystem::DirectoryExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Only "not there" means absent; a folder we may not look at still exists.
        const DWORD error = GetLastError();
        return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND &&
               error != ERROR_INVALID_NAME;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return true;
    // A link: the folder is there only if its target opens.
    const UniqueHandle target(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                          nullptr));
    return static_cast<bool>(target);
}

bool Shell::StartProgram(const std::wstring& program, const std::wstring& parameters) {
    // The shell may hand the request to extensions, which want COM on the thread.
    const ComScope com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const HINSTANCE result =
        ShellExecuteW(nullptr, nullptr, program.c_str(), parameters.c_str(), nullptr, SW_SHOW);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

namespace {

// The folder without trailing separators, but a root ("C:\", "\") keeps its own.
std::wstring WithoutTrailingSeparators(std::wstring folder) {
    auto isSeparator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    while (folder.size() > 1 && isSeparator(folder.back()))
        folder.pop_back();
    if (folder.size() == 2 && folder[1] == L':')
        folder += L'\\';
    return folder;
}

} // namespace

void Shell::ShowFolder(const std::wstring& folder) {
    const ComScope com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // The shell is handed the folder as an item of its namespace, never as a name to run: a box
    // text like "notepad" or a program's path opens nothing.
    const std::wstring path = WithoutTrailingSeparators(folder);
    if (PathIsRelativeW(path.c_str()))
        return;
    PIDLIST_ABSOLUTE parsed = nullptr;
    if (FAILED(SHParseDisplayName(path.c_str(), nullptr, &parsed, 0, nullptr)))
        return;
    const UniqueIdList item(parsed);
    SHFILEINFOW info{};
    info.dwAttributes = SFGAO_FOLDER;
    if (!SHGetFileInfoW(reinterpret_cast<const wchar_t*>(item.get()), 0, &info, sizeof info,
                        SHGFI_PIDL | SHGFI_ATTRIBUTES | SHGFI_ATTR_SPECIFIED) ||
        !(info.dwAttributes & SFGAO_FOLDER))
        return;
    SHELLEXECUTEINFOW request{};
    request.cbSize = sizeof request;
    request.fMask = SEE_MASK_IDLIST;
    request.lpVerb = L"open";
    request.lpIDList = item.get();
    request.nShow = SW_SHOWNORMAL;
    ShellExecuteExW(&request);
}

void Waiter::Sleep(unsigned milliseconds) {
    ::Sleep(milliseconds);
}

std::wstring ProfileStore::ReadString(const std::wstring& file, const std::wstring& section,
                                      const std::wstring& key, const std::wstring& defaultValue,
                                      std::size_t bufferChars) {
    std::vector<wchar_t> buffer(bufferChars > 0 ? bufferChars : 1, L'\0');
    const DWORD length =
        GetPrivateProfileStringW(section.c_str(), key.c_str(), defaultValue.c_str(), buffer.data(),
                                 static_cast<DWORD>(buffer.size()), file.c_str());
    return std::wstring(buffer.data(), length);
}

bool ProfileStore::WriteString(const std::wstring& file, const std::wstring& section,
                               const std::wstring& key, const std::wstring& value) {
    return WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), file.c_str()) !=
           FALSE;
}

void ProfileStore::Flush(const std::wstring& file) {
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, file.c_str());
}

} // namespace win32
