// The application window: its class, its place without a size, its system menu, and minimising,
// restoring and closing the program through it.
#include "ui/ApplicationWindow.h"

namespace ui {

namespace {

constexpr DWORD kApplicationStyle =
    WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX;

} // namespace

void ApplicationWindow::Register(HINSTANCE instance, HICON icon, HICON smallIcon) {
    WNDCLASSEXW application{};
    application.lpszClassName = kApplicationClass;
    application.hInstance = instance;
    application.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    application.hIcon = icon;
    application.hIconSm = smallIcon;
    WindowBase::Register(application);
}

ApplicationWindow::ApplicationWindow(HINSTANCE instance, const std::wstring& title,
                                     MainWindow& main, const win32::ErrorReport& report)
    : WindowBase(report), main_(main) {
    // Without a size of its own, in the middle of the screen, under the window it owns.
    const int x = GetSystemMetrics(SM_CXSCREEN) / 2, y = GetSystemMetrics(SM_CYSCREEN) / 2;
    CreateFor(WS_EX_APPWINDOW, kApplicationClass, title.c_str(), kApplicationStyle, x, y, 0, 0,
              nullptr, nullptr, instance);
    if (!hwnd_)
        return;
    // Restore, Minimise, Close.
    HMENU menu = GetSystemMenu(hwnd_, FALSE);
    DeleteMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
    DeleteMenu(menu, SC_SIZE, MF_BYCOMMAND);
    DeleteMenu(menu, SC_MOVE, MF_BYCOMMAND);
}

ApplicationWindow::~ApplicationWindow() {
    if (hwnd_)
        DestroyWindow(hwnd_);
}

void ApplicationWindow::Show(bool minimised) {
    if (minimised) {
        minimised_ = true;
        ShowWindow(hwnd_, SW_SHOWMINNOACTIVE);
    } else {
        SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
}

LRESULT ApplicationWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            PostMessageW(main_.MainHandle(), WM_CLOSE, 0, 0);
            return 0;
        }
        break;
    case WM_CLOSE:
        PostMessageW(main_.MainHandle(), WM_CLOSE, 0, 0);
        return 0;
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED) {
            if (!minimised_) {
                minimised_ = true;
                main_.HideForMinimise();
            }
        } else if (minimised_) {
            minimised_ = false;
            main_.ShowAfterRestore();
        }
        return 0;
    case WM_SETFOCUS: {
        // The taskbar window hands the activation on to the main window, or to the dialog that
        // the main window is waiting for.
        HWND main = main_.MainHandle();
        if (!minimised_ && main && IsWindowVisible(main)) {
            HWND target = IsWindowEnabled(main) ? main : GetLastActivePopup(main);
            if (target && target != hwnd_)
                SetActiveWindow(target);
        }
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

} // namespace ui
