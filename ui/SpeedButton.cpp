// TSpeedButton: its class, its mouse states and its painting.
#include "ui/SpeedButton.h"

#include <windowsx.h>

#include <utility>

#include "win32/Accessible.h"
#include "win32/Dpi.h"
#include "win32/OffscreenDc.h"
#include "win32/TextLayout.h"

namespace ui {

// Mouse messages work out whether the pointer is inside and whether the button holds the capture;
// SetLook stores the outcome in hot_ and pressed_ and invalidates on a change, and Paint draws
// from them. A press takes the capture, and a release inside the client area while it is held
// leads to Click, which BM_CLICK reaches directly. tracking_ remembers that a leave notice is on
// order. Register has to run before the first button is constructed, as the constructor creates a
// window of that class.
void SpeedButton::Register(HINSTANCE instance) {
    WNDCLASSEXW speed{};
    speed.lpszClassName = kSpeedButtonClass;
    speed.hInstance = instance;
    speed.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    speed.style = CS_HREDRAW | CS_VREDRAW; // no CS_DBLCLKS: a double click is two clicks
    WindowBase::Register(speed);
}

SpeedButton::SpeedButton(HINSTANCE instance, HWND parent, int id, const RECT& rect,
                         const std::wstring& caption, HCURSOR cursor, HFONT font,
                         COLORREF textColor, const win32::ErrorReport& report)
    : WindowBase(report), cursor_(cursor), textColor_(textColor), font_(font) {
    // For a child window the menu argument carries the control id, which Click reads back with
    // GetDlgCtrlID.
    CreateFor(0, kSpeedButtonClass, caption.c_str(), WS_CHILD | WS_VISIBLE, rect.left, rect.top,
              rect.right - rect.left, rect.bottom - rect.top, parent,
              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance);
}

void SpeedButton::SetPicture(win32::Picture picture) {
    picture_ = std::move(picture);
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void SpeedButton::SetCaptionColor(COLORREF color) {
    if (color == textColor_)
        return;
    textColor_ = color;
    InvalidateRect(hwnd_, nullptr, FALSE);
}

// Mouse moves arrive in a stream, so an unchanged look returns early and costs no repaint.
void SpeedButton::SetLook(bool hot, bool pressed) {
    if (hot == hot_ && pressed == pressed_)
        return;
    hot_ = hot;
    pressed_ = pressed;
    InvalidateRect(hwnd_, nullptr, FALSE);
}

// The enabled test matters for BM_CLICK, which can be sent to a disabled window. SendMessageW
// returns after the parent has handled the click.
void SpeedButton::Click() {
    if (IsWindowEnabled(hwnd_))
        SendMessageW(GetParent(hwnd_), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd_), BN_CLICKED),
                     reinterpret_cast<LPARAM>(hwnd_));
}

LRESULT SpeedButton::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETFONT:
        font_ = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam))
            InvalidateRect(hwnd_, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font_);
    case WM_SETTEXT:
    case WM_ENABLE: {
        // The default procedure stores the new text first, so the repaint shows it.
        const LRESULT result = DefWindowProcW(hwnd_, message, wParam, lParam);
        InvalidateRect(hwnd_, nullptr, FALSE);
        return result;
    }
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_GETOBJECT: {
        // A push button to assistive tools, named by its caption read as one line, pressed by
        // its default action as by a click; never focusable, as it never takes the focus.
        win32::AccessibleTraits traits;
        traits.role = ROLE_SYSTEM_PUSHBUTTON;
        traits.oneLineName = true;
        traits.defaultAction = win32::kPressAction;
        traits.focusable = false;
        if (const LRESULT object = win32::AnswerGetObject(hwnd_, wParam, lParam, traits))
            return object;
        break;
    }
    case WM_SETFOCUS: {
        // Never keep the focus: hand it back to where it came from, else to the window.
        HWND previous = reinterpret_cast<HWND>(wParam);
        // There is no previous window when the focus came from another thread's window. The test
        // against hwnd_ keeps the button from handing the focus to itself.
        HWND back = previous && IsWindow(previous) ? previous : GetAncestor(hwnd_, GA_ROOT);
        if (back && back != hwnd_)
            ::SetFocus(back);
        return 0;
    }
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            SetCursor(cursor_);
            return TRUE;
        }
        break;
    case WM_MOUSEMOVE: {
        // The signed macros matter while captured: a pointer 3 pixels left of the button gives -3,
        // where LOWORD would give 65533.
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT client;
        GetClientRect(hwnd_, &client);
        const bool inside = PtInRect(&client, at) != FALSE;
        // A leave request is used up once WM_MOUSELEAVE is delivered, so that message clears
        // tracking_ and the next move asks again.
        if (!tracking_) {
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd_, 0};
            tracking_ = TrackMouseEvent(&track) != FALSE;
        }
        // Dragging off during a press flattens the button without ending the press; dragging back
        // in sinks it again.
        SetLook(inside, GetCapture() == hwnd_ && inside);
        return 0;
    }
    case WM_MOUSELEAVE:
        tracking_ = false;
        SetLook(false, false);
        return 0;
    case WM_LBUTTONDOWN:
        if (IsWindowEnabled(hwnd_)) {
            SetCapture(hwnd_);
            SetLook(true, true);
        }
        return 0;
    case WM_LBUTTONUP:
        // Holding the capture shows that the press began on this button.
        if (GetCapture() == hwnd_) {
            POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            RECT client;
            GetClientRect(hwnd_, &client);
            const bool inside = PtInRect(&client, at) != FALSE;
            // This sends WM_CAPTURECHANGED at once, which clears pressed_. Click waits until
            // capture and look are settled, since the parent's handler runs inside it and may open
            // a modal box.
            ReleaseCapture();
            SetLook(inside, false);
            if (inside)
                Click();
        }
        return 0;
    // Also ends a press whose capture another window took; the later release then finds no capture
    // and does not click.
    case WM_CAPTURECHANGED:
        SetLook(hot_, false);
        return 0;
    case BM_CLICK:
        Click();
        return 0;
    // Claims the background as erased, because Paint fills the whole client area itself and a
    // separate erase would flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd_, &paint);
        Paint(dc);
        EndPaint(hwnd_, &paint);
        return 0;
    }
    case WM_PRINTCLIENT:
        Paint(reinterpret_cast<HDC>(wParam));
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

void SpeedButton::Paint(HDC target) const {
    RECT client;
    GetClientRect(hwnd_, &client);
    const int width = client.right, height = client.bottom;
    win32::OffscreenDc buffer(target, width, height);
    if (!buffer)
        return;
    HDC dc = buffer.Get();
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    if (pressed_)
        DrawEdge(dc, &client, BDR_SUNKENOUTER, BF_RECT);
    else if (hot_)
        DrawEdge(dc, &client, BDR_RAISEDINNER, BF_RECT);

    const std::wstring caption = win32::WindowText(hwnd_);
    HGDIOBJ oldFont = SelectObject(dc, font_ ? font_ : GetStockObject(DEFAULT_GUI_FONT));
    RECT textRect{0, 0, width, 0};
    // Measures without drawing; line breaks in the caption count towards the height, and an
    // ampersand stays a plain character.
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &textRect,
              DT_CALCRECT | DT_CENTER | DT_NOPREFIX);
    const int textHeight = textRect.bottom - textRect.top;
    const int spacing = picture_ ? win32::Scale(4, win32::WindowDpi(hwnd_)) : 0;
    const int blockHeight = picture_.Height() + spacing + textHeight;
    const int shift = pressed_ ? 1 : 0;
    // In a height of 60, picture 24, gap 4 and text 13 make a block of 41: top is (60 - 41 + 1) /
    // 2 = 10, and the caption spans 38 to 51. A press moves it all by one pixel.
    const int top = (height - blockHeight + 1) / 2 + shift;
    const bool enabled = IsWindowEnabled(hwnd_) != FALSE;
    picture_.Draw(dc, 0, (width - picture_.Width() + 1) / 2 + shift, top);

    RECT text{shift, top + picture_.Height() + spacing, width + shift, top + blockHeight};
    SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, enabled ? textColor_ : GetSysColor(COLOR_GRAYTEXT));
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text,
              DT_CENTER | DT_NOPREFIX);
    // The font is not the buffer's own, so it is deselected before the buffer goes.
    SelectObject(dc, oldFont);
    BitBlt(target, 0, 0, width, height, dc, 0, 0, SRCCOPY);
}

} // namespace ui
