// The base of each of our window classes: its registration, the one window procedure (through which
// no exception reaches Windows), the window's handle and where its errors go.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>

namespace win32 {

// Where an error that a handler raised is shown (a program's error report). It is called inside
// the catch block, with the text the kit makes of the exception: a program whose exceptions carry
// a text of their own reads them there (std::current_exception).
using ErrorReport = std::function<void(const std::wstring&)>;

// Shows the exception being handled: a std::exception by its what() text, anything else with an
// empty text. Call only inside a catch block.
void ReportCurrentException(const ErrorReport& report) noexcept;

// Runs one piece of a window procedure so that nothing it throws reaches Windows: the error goes to
// the report and the procedure answers onError.
template <typename Body>
LRESULT Guarded(const ErrorReport& report, LRESULT onError, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        ReportCurrentException(report);
        return onError;
    }
}

// One object per window, reached through GWLP_USERDATA: set from the creation parameter at
// WM_NCCREATE, cleared at WM_NCDESTROY. Derived handles every other message in its
// `LRESULT OnMessage(UINT, WPARAM, LPARAM)` (it befriends WindowBase<Derived> for it), under
// Guarded. The window is not destroyed here: by then Derived, which answers its last messages,
// would be gone.
template <typename Derived> class WindowBase {
public:
    WindowBase(const WindowBase&) = delete;
    WindowBase& operator=(const WindowBase&) = delete;

    // Null until the window exists, and again once it is gone.
    HWND Handle() const { return hwnd_; }

protected:
    explicit WindowBase(ErrorReport report) : report_(std::move(report)) {}
    ~WindowBase() = default;

    // Registers a class whose windows run this procedure. A second registration of the same class
    // in the process fails harmlessly: the first stays.
    static void Register(WNDCLASSEXW windowClass) {
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &Procedure;
        RegisterClassExW(&windowClass);
    }

    // Creates a window of such a class for this object; Handle() is set from WM_NCCREATE on.
    // Returns the window, null when it could not be made.
    HWND CreateFor(DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style, int x,
                   int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance) {
        return CreateWindowExW(exStyle, className, text, style, x, y, width, height, parent, menu,
                               instance, static_cast<WindowBase*>(this));
    }

    HWND hwnd_ = nullptr;
    // Held here, not referred to: a derived class's own member would not yet be constructed when
    // the base is.
    const ErrorReport report_;

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        WindowBase* self;
        if (message == WM_NCCREATE) {
            self = static_cast<WindowBase*>(
                reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
            if (self)
                self->hwnd_ = hwnd;
        } else {
            self = reinterpret_cast<WindowBase*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        }
        if (!self)
            return DefWindowProcW(hwnd, message, wParam, lParam);
        if (message == WM_NCDESTROY) {
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            self->hwnd_ = nullptr;
            return DefWindowProcW(hwnd, message, wParam, lParam);
        }
        return Guarded(self->report_, 0, [&] {
            return static_cast<Derived*>(self)->OnMessage(message, wParam, lParam);
        });
    }
};

} // namespace win32
