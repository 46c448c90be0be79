// Backup.exe's start-up: DPI awareness, the real services, the "Módulo Backup" window with the
// application title and the pictures' DPIs, then the message loop until the window is gone.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "Pictures.h"
#include "Unit7/Unit7Layout.h"
#include "platform/Error.h"
#include "platform/win32/Win32Services.h"
#include "ui/Form7Window.h"
#include "win32/Dpi.h"

// Every error the program foresees is reported by the program itself; on a terminate it has nothing
// to add, and without libstdc++'s verbose handler its name demangler stays out of Backup.exe.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
    std::abort();
}
} // namespace __gnu_cxx

namespace {

// The show command the process was started with (STARTF_USESHOWWINDOW), else SW_SHOWNORMAL.
int StartupShowCommand() {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    return (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWNORMAL;
}

// Until the main window is gone; WM_QUIT's code, or 1 when the queue fails.
int RunMessageLoop(ui::Form7Window& window) {
    MSG message;
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
        if (got == -1)
            return 1;
        window.Dispatch(message);
    }
    return static_cast<int>(message.wParam);
}

void ShowErrorReport(const std::wstring& message) {
    win32::ShowErrorReport(layout::kApplicationTitle, message);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // Per-monitor DPI awareness (v2; the system's DPI before Windows 10), asked before any window
    // is made. Not declared in the manifest: so declared, the shell's calls and the folder picker
    // failed in the program under Wine (its end-to-end tests), as they do not with this call.
    win32::EnableDpiAwareness();

    win32::FileSystem files;
    win32::Shell shell;
    win32::Dialogs dialogs;
    win32::FolderPicker picker;
    win32::Waiter waiter;
    win32::ProfileStore profile;
    platform::Services services{files, shell, dialogs, picker, waiter, profile};

    try {
        ui::Form7Window window(instance, services, &ShowErrorReport,
                               ui::Form7Setup{layout::kApplicationTitle, {PICTURE_DPIS}, {}});
        window.Create();
        picker.SetWindows(window.ApplicationHandle(), window.Handle());
        window.Show(StartupShowCommand());
        return RunMessageLoop(window);
    } catch (const platform::Error& error) {
        ShowErrorReport(error.Message());
    } catch (...) {
        ShowErrorReport(L"");
    }
    return 1;
}
