// The application object's window (class "TApplication"): the program's one taskbar button and
// the owner of the main window.
#pragma once

#include <windows.h>

#include <string>

#include "win32/WindowBase.h"

namespace ui {

inline constexpr const wchar_t* kApplicationClass = L"TApplication";

// The main window the application window stands for: told when the program is minimised or
// restored through the taskbar button.
class MainWindow {
public:
    // Null until the main window exists.
    virtual HWND MainHandle() const noexcept = 0;
    // The application window was minimised: the main window goes with it.
    virtual void HideForMinimise() = 0;
    // The application window was restored: the main window comes back, with its focus.
    virtual void ShowAfterRestore() = 0;

protected:
    ~MainWindow() = default;
};

// Titled with the application title, visible but without a size. Minimising it hides the main
// window, restoring it shows the main window again, and its Close closes the main window.
class ApplicationWindow : public win32::WindowBase<ApplicationWindow> {
public:
    // The class, with the program's icons.
    static void Register(HINSTANCE instance, HICON icon, HICON smallIcon);

    ApplicationWindow(HINSTANCE instance, const std::wstring& title, MainWindow& main,
                      const win32::ErrorReport& report);
    ~ApplicationWindow();

    // Shows it without activating it: minimised, or at its place.
    void Show(bool minimised);

private:
    friend class WindowBase<ApplicationWindow>;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    MainWindow& main_;
    bool minimised_ = false;
};

} // namespace ui
