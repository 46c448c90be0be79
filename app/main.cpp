// Backup.exe's start-up: DPI awareness, the application window and the "Módulo Backup" window
// with the real services, then the message loop until it is gone.
#include <windows.h>

#include <cstdlib>

#include "Unit7/Unit7Layout.h"
#include "platform/Error.h"
#include "ui/Form7Resources.h"
#include "win32/Dpi.h"
#include "ui/Form7Window.h"
#include "win32/Win32Services.h"

// Every error the program foresees is reported by the program itself; on a terminate it has nothing
// to add, and without libstdc++'s verbose handler its name demangler stays out of Backup.exe.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
    std::abort();
}
} // namespace __gnu_cxx

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    win32::EnableDpiAwareness();

    win32::FileSystem files;
    win32::Shell shell;
    win32::Dialogs dialogs;
    win32::FolderPicker picker;
    win32::Waiter waiter;
    win32::ProfileStore profile;
    platform::Services services{files, shell, dialogs, picker, waiter, profile};

    try {
        win32::Form7Window window(
            instance, services,
            [](const std::wstring& message) {
                win32::ShowErrorReport(layout::kApplicationTitle, message);
            },
            {PICTURE_DPI_0, PICTURE_DPI_1, PICTURE_DPI_2, PICTURE_DPI_3});
        window.Create();
        picker.SetWindows(window.ApplicationHandle(), window.Handle());
        window.Show(win32::StartupShowCommand());
        return window.Run();
    } catch (const platform::Error& error) {
        win32::ShowErrorReport(layout::kApplicationTitle, error.Message());
    } catch (...) {
        win32::ShowErrorReport(layout::kApplicationTitle, L"");
    }
    return 1;
}
