// The subclass that watches a focusable control: focus, cursor, double clicks, the hint.
#include "ui/ControlWatch.h"

#include "win32/Accessible.h"

namespace ui {

namespace {

// One block per watched control, allocated by WatchControl and held in the control's
// GWLP_USERDATA. The listener, report, hint and name are kept as bare pointers, so they must stay
// valid as long as the control lives.
struct Watch {
    WNDPROC original;
    FocusListener* listener;
    const win32::ErrorReport* report;
    HCURSOR cursor;
    Hint* hint;
    const wchar_t* accessibleName;
};

LRESULT Watched(const Watch& watch, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (watch.hint)
        watch.hint->OnToolMessage(hwnd, message);
    switch (message) {
    case WM_LBUTTONDBLCLK:
        message = WM_LBUTTONDOWN;
        break;
    case WM_SETCURSOR:
        if (watch.cursor && LOWORD(lParam) == HTCLIENT) {
            SetCursor(watch.cursor);
            return TRUE;
        }
        break;
    case WM_GETOBJECT:
        if (watch.accessibleName) {
            win32::AccessibleTraits traits;
            traits.name = watch.accessibleName;
            // A zero answer means the request was not taken here, and the original procedure gets
            // it below.
            if (const LRESULT object = win32::AnswerGetObject(hwnd, wParam, lParam, traits))
                return object;
        }
        break;
    case WM_SETFOCUS: {
        // The control finishes its own focus handling first, so that what the listener does to it
        // is not undone afterwards.
        const LRESULT result = CallWindowProcW(watch.original, hwnd, message, wParam, lParam);
        watch.listener->OnControlFocus(hwnd);
        return result;
    }
    default:
        break;
    }
    return CallWindowProcW(watch.original, hwnd, message, wParam, lParam);
}

LRESULT CALLBACK WatchProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* watch = reinterpret_cast<Watch*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!watch)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    // Handled outside Watched because the block is freed here. The original procedure is copied
    // out first, since it is still needed for the final call, and with the slot cleared a later
    // message would go to DefWindowProcW.
    if (message == WM_NCDESTROY) {
        const WNDPROC original = watch->original;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        delete watch;
        return CallWindowProcW(original, hwnd, message, wParam, lParam);
    }
    return win32::Guarded(*watch->report, 0,
                          [&] { return Watched(*watch, hwnd, message, wParam, lParam); });
}

} // namespace

void WatchControl(HWND control, FocusListener& listener, const win32::ErrorReport& report,
                  HCURSOR cursor, Hint* hint, const wchar_t* accessibleName) {
    auto* watch = new Watch{nullptr, &listener, &report, cursor, hint, accessibleName};
    // Stored before the procedure is swapped: WatchProcedure finds its block through this slot
    // from its first message on.
    SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(watch));
    watch->original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchProcedure)));
}

} // namespace ui
