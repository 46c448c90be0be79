// The hint window: when it shows, where, for how long, and its painting.
#include "ui/Hint.h"

#include <utility>

namespace ui {

namespace {

constexpr UINT_PTR kHintTimer = 1;
constexpr int kHintMargin = 2; // between the hint's border and its text

} // namespace

void Hint::Register(HINSTANCE instance) {
    // No background brush is set: the window's WM_PAINT fills its whole area itself.
    WNDCLASSEXW hint{};
    hint.lpszClassName = kHintClass;
    hint.hInstance = instance;
    hint.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The system may keep the pixels under the hint and put them back when it hides, which saves
    // the windows beneath a repaint.
    hint.style = CS_SAVEBITS;
    WindowBase::Register(hint);
}

Hint::Hint(HINSTANCE instance, HWND owner, std::wstring text, const win32::ErrorReport& report)
    : WindowBase(report), instance_(instance), owner_(owner), text_(std::move(text)) {}

Hint::~Hint() {
    if (hwnd_)
        DestroyWindow(hwnd_);
}

// Drives the hint from the control's own messages: movement arms the tracking, a hover shows the
// hint, input dismisses it, and leaving clears the dismissal so that the next visit starts afresh.
void Hint::OnToolMessage(HWND tool, UINT message) {
    switch (message) {
    case WM_MOUSEMOVE: {
        // Re-armed whenever the system stopped watching (after a hover, or a capture by the box).
        TRACKMOUSEEVENT query{sizeof query, TME_QUERY, nullptr, 0};
        TrackMouseEvent(&query);
        // Arms again if another window is tracked, if leaving is no longer watched, or if a hover
        // is still wanted but not pending. With the hint visible or dismissed no hover is wanted,
        // so watching for the leave is enough.
        if (query.hwndTrack != tool || !(query.dwFlags & TME_LEAVE) ||
            (!dismissed_ && !(query.dwFlags & TME_HOVER) && !(hwnd_ && IsWindowVisible(hwnd_))))
            Track(tool);
        break;
    }
    case WM_CAPTURECHANGED:
        // The box let the mouse go: watch again whether the pointer is still on it.
        Track(tool);
        break;
    case WM_MOUSEHOVER:
        // A hover message may still arrive after a key or click has dismissed the hint.
        if (!dismissed_)
            Show();
        break;
    case WM_MOUSELEAVE:
        dismissed_ = false;
        if (hwnd_) {
            KillTimer(hwnd_, kHintTimer);
            ShowWindow(hwnd_, SW_HIDE);
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_MOUSEWHEEL:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        Dismiss();
        break;
    default:
        break;
    }
}

// A tracking request is used up when its message is delivered, so it has to be made again. After a
// dismissal only the leave is requested, as that is what lifts it.
void Hint::Track(HWND tool) {
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE | (dismissed_ ? 0u : TME_HOVER), tool,
                          HOVER_DEFAULT};
    TrackMouseEvent(&track);
}

void Hint::Show() {
    if (!hwnd_) {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        // If the metrics cannot be read, font_ stays empty, and both measuring and painting fall
        // back to the stock GUI font.
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
            font_.reset(CreateFontIndirectW(&metrics.lfStatusFont));
        // Made hidden and without a size; the placing below gives it both on each showing. If
        // creation fails, the next hover tries again.
        CreateFor(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, kHintClass, text_.c_str(),
                  WS_POPUP | WS_BORDER, 0, 0, 0, 0, owner_, nullptr, instance_);
        if (!hwnd_)
            return;
    }
    // The text's size with a margin, under the pointer, inside the screen that holds it.
    RECT text{};
    if (HDC dc = GetDC(hwnd_)) {
        HGDIOBJ old = SelectObject(dc, font_ ? font_.get() : GetStockObject(DEFAULT_GUI_FONT));
        // DT_CALCRECT only measures: it draws nothing and writes the text's size into the
        // rectangle.
        DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &text,
                  DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(hwnd_, dc);
    }
    // Margin and border count on both sides: a text 100 wide with a border of 1 gives 100 + 2 * (2
    // + 1) = 106.
    const int width = text.right + 2 * (kHintMargin + GetSystemMetrics(SM_CXBORDER));
    const int height = text.bottom + 2 * (kHintMargin + GetSystemMetrics(SM_CYBORDER));
    POINT at{};
    GetCursorPos(&at);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& screen = monitor.rcMonitor;
    // Starts three quarters of a cursor height below the pointer: 24 pixels for a cursor of 32.
    int x = at.x, y = at.y + GetSystemMetrics(SM_CYCURSOR) * 3 / 4;
    // Too far right, it is pushed back: at x 1900 on a screen ending at 1920, a width of 106
    // starts at 1814. Too low, it flips above the pointer instead.
    if (x + width > screen.right)
        x = screen.right - width;
    if (y + height > screen.bottom)
        y = at.y - height;
    // The left edge is applied last, so a hint wider than the screen shows the beginning of its
    // text.
    SetWindowPos(hwnd_, HWND_TOPMOST, x < screen.left ? screen.left : x, y, width, height,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(hwnd_, nullptr, TRUE);
    // Hidden again after ten double-click times, as the system's hints are.
    SetTimer(hwnd_, kHintTimer, GetDoubleClickTime() * 10, nullptr);
}

// Also works before the window exists: a key pressed before the first hover already keeps the hint
// away.
void Hint::Dismiss() {
    dismissed_ = true;
    if (hwnd_) {
        KillTimer(hwnd_, kHintTimer);
        ShowWindow(hwnd_, SW_HIDE);
    }
}

LRESULT Hint::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font_.get());
    // Passes the mouse through to the window beneath, so the control does not lose the pointer
    // when the hint lies under it.
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    case WM_TIMER:
        if (wParam == kHintTimer)
            Dismiss();
        return 0;
    // Reports the background as erased; filling it once in WM_PAINT avoids a flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd_, &paint);
        RECT client;
        GetClientRect(hwnd_, &client);
        FillRect(dc, &client, GetSysColorBrush(COLOR_INFOBK));
        HGDIOBJ old = SelectObject(dc, font_ ? font_.get() : GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
        // The same margin that Show added to the measured text, so the text fits exactly.
        InflateRect(&client, -kHintMargin, -kHintMargin);
        DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &client,
                  DT_SINGLELINE | DT_NOPREFIX);
        // The font is taken out of the device context again, as a GDI object must not be deleted
        // while selected.
        SelectObject(dc, old);
        EndPaint(hwnd_, &paint);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
}

} // namespace ui
