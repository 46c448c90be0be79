// The owner of the program's modal windows, and the program's other windows kept out of reach.
#include "platform/win32/Modal.h"

#include <algorithm>

namespace win32 {

// Finds the window a dialog should belong to, and disables the thread's other windows for the life
// of a scope. The constructor first gathers handles through an enumeration callback, then disables
// them and remembers each one for the destructor.
HWND ActiveOwner() {
    if (HWND active = GetActiveWindow())
        return active;
    HWND foreground = GetForegroundWindow();
    DWORD process = 0;
    if (foreground && GetWindowThreadProcessId(foreground, &process) &&
        process == GetCurrentProcessId())
        return foreground;
    return nullptr;
}

namespace {

struct Collect {
    HWND leftToDialog;
    std::vector<HWND>* windows;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM data) {
    auto& collect = *reinterpret_cast<Collect*>(data);
    // Windows already disabled are passed over, so with nested dialogs the inner scope does not
    // re-enable what the outer one disabled.
    if (window != collect.leftToDialog && IsWindowVisible(window) && IsWindowEnabled(window))
        collect.windows->push_back(window);
    return TRUE;
}

} // namespace

DisabledWindows::DisabledWindows(HWND leftToDialog, HWND alsoDisable) {
    std::vector<HWND> windows;
    Collect collect{leftToDialog, &windows};
    EnumThreadWindows(GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&collect));
    // The enumeration may have missed this window, for example when it is hidden; the search
    // avoids listing it twice.
    if (alsoDisable && alsoDisable != leftToDialog && IsWindowEnabled(alsoDisable) &&
        std::find(windows.begin(), windows.end(), alsoDisable) == windows.end())
        windows.push_back(alsoDisable);
    for (HWND window : windows) {
        EnableWindow(window, FALSE);
        disabled_.push_back(window);
    }
}

DisabledWindows::~DisabledWindows() {
    for (HWND window : disabled_)
        if (IsWindow(window))
            EnableWindow(window, TRUE);
}

} // namespace win32
