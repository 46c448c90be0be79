// The shell's folder browser, over the application window and centred on the main window's
// monitor.
#include <shlobj.h>

#include "platform/win32/Modal.h"
#include "platform/win32/Win32Services.h"
#include "win32/Handles.h"

namespace win32 {

namespace {

int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM, LPARAM data) {
    if (message != BFFM_INITIALIZED)
        return 0;
    HWND main = reinterpret_cast<HWND>(data);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(main ? main : dialog, MONITOR_DEFAULTTONEAREST),
                         &monitor))
        return 0;
    RECT r{};
    GetWindowRect(dialog, &r);
    const RECT& area = monitor.rcWork;
    const int width = r.right - r.left, height = r.bottom - r.top;
    SetWindowPos(dialog, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

} // namespace

bool FolderPicker::PickFolder(const std::wstring& instruction, std::wstring& path) {
    path.clear();
    const ComScope com(COINIT_APARTMENTTHREADED); // the new dialog style needs it
    const ErrorModeScope errors(SEM_FAILCRITICALERRORS);
    // The browser disables its owner; the main window and any others are ours to disable.
    const DisabledWindows others(application_, main_);

    wchar_t displayName[MAX_PATH] = L"";
    BROWSEINFOW info{};
    info.hwndOwner = application_;
    info.pidlRoot = nullptr;
    info.pszDisplayName = displayName;
    info.lpszTitle = instruction.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON;
    info.lpfn = BrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(main_);
    const UniqueIdList chosen(SHBrowseForFolderW(&info));
    if (!chosen)
        return false;
    wchar_t folder[MAX_PATH] = L"";
    if (!SHGetPathFromIDListW(chosen.get(), folder))
        return false;
    path = folder;
    return true;
}

} // namespace win32
