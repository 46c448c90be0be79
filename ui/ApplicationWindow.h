// The application object's window (class "TApplication"): the program's one taskbar button and
// the owner of the main window.
#pragma once

#include <windows.h>

#include <string>

#include "ui/WindowBase.h"

namespace ui {

inline constexpr const wchar_t* kApplicationClass = L"TApplication";

class Form7Window;

// Titled with the application title, visible but without a size. Minimising it hides the main
// window, restoring it shows the main window again, and its Close closes the main window.
class ApplicationWindow : public WindowBase<ApplicationWindow> {
public:
    // The class, with the program's icons.
    static void Register(HINSTANCE instance, HICON icon, HICON smallIcon);

    ApplicationWindow(HINSTANCE instance, const std::wstring& title, Form7Window& main,
                      const ErrorReport& report);
    ~ApplicationWindow();

    // Shows it without activating it: minimised, or at its place.
    void Show(bool minimised);

private:
    friend class WindowBase<ApplicationWindow>;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    Form7Window& main_;
    bool minimised_ = false;
};

} // namespace ui
