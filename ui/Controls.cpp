// TPanel, TSpeedButton, the picture push button's painting, pictures, and the control wrappers.
#include "ui/Controls.h"

#include <windowsx.h>

#include <utility>
#include <vector>

#include "platform/Error.h"
#include "win32/Dpi.h"

namespace win32 {

// Must be called from inside a catch block: the bare rethrow below needs an exception in flight,
// and without one the program terminates. The inner try sorts the exception by type, the outer one
// swallows whatever the reporting itself throws, as noexcept demands.
void ReportCurrentException(const ErrorReport& report) noexcept {
    try {
        try {
            throw;
        } catch (const platform::Error& error) {
            report(error.Message());
        } catch (const std::exception& error) {
            const char* what = error.what();
            // With -1 as the input length the count includes the terminating null. For "disk" it
            // is 5, so text gets 4 characters and the second call writes its null onto the
            // string's own terminator. A failed conversion gives 0 and an empty text.
            const int length = MultiByteToWideChar(CP_ACP, 0, what, -1, nullptr, 0);
            std::wstring text(length > 0 ? length - 1 : 0, L'\0');
            if (length > 1)
                MultiByteToWideChar(CP_ACP, 0, what, -1, text.data(), length);
            report(text);
        } catch (...) {
            report(L"");
        }
    } catch (...) {
        // The report itself failed: nothing is left that could show it.
    }
}

namespace {

constexpr COLORREF kTransparent = RGB(255, 0, 255);
constexpr int kHintMargin = 2; // between the hint's border and its text

// A bitmap selected into a memory DC compatible with another, for painting off screen.
class OffscreenDc {
public:
    // The bitmap is made compatible with the target, not with the new memory DC, which starts out
    // with a monochrome bitmap and would give a monochrome buffer. The members are initialised in
    // the order they are declared, so dc_ and bitmap_ must stay ahead of previous_.
    OffscreenDc(HDC target, int width, int height)
        : dc_(CreateCompatibleDC(target)), bitmap_(CreateCompatibleBitmap(target, width, height)),
          previous_(SelectObject(dc_, bitmap_)) {}
    ~OffscreenDc() {
        // The bitmap has to leave the DC before it is deleted, since GDI does not delete a bitmap
        // that is still selected.
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    OffscreenDc(const OffscreenDc&) = delete;
    OffscreenDc& operator=(const OffscreenDc&) = delete;
    HDC Get() const { return dc_; }
    // Callers test this before drawing: either creation can fail, for example when GDI resources
    // run out.
    explicit operator bool() const { return dc_ && bitmap_; }

private:
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ previous_;
};

} // namespace

// None of the three classes sets a background brush, because their windows answer WM_ERASEBKGND
// themselves. The redraw styles on the panel and the speed button repaint the whole window on a
// size change, as their edges and centred content depend on its size.
void RegisterControlClasses(HINSTANCE instance) {
    WNDCLASSEXW panel{};
    panel.cbSize = sizeof panel;
    panel.lpszClassName = kPanelClass;
    panel.hInstance = instance;
    panel.lpfnWndProc = &ObjectProcedure<Panel>;
    panel.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    panel.style = CS_HREDRAW | CS_VREDRAW;
    RegisterClassExW(&panel); // fails harmlessly when already registered

    WNDCLASSEXW speed{};
    speed.cbSize = sizeof speed;
    speed.lpszClassName = kSpeedButtonClass;
    speed.hInstance = instance;
    speed.lpfnWndProc = &ObjectProcedure<SpeedButton>;
    speed.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    speed.style = CS_HREDRAW | CS_VREDRAW; // no CS_DBLCLKS: a double click is two clicks
    RegisterClassExW(&speed);

    WNDCLASSEXW hint{};
    hint.cbSize = sizeof hint;
    hint.lpszClassName = kHintClass;
    hint.hInstance = instance;
    hint.lpfnWndProc = &ObjectProcedure<Hint>;
    hint.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    hint.style = CS_SAVEBITS;
    RegisterClassExW(&hint);
}

// ---- Picture ----------------------------------------------------------------------------------

Picture::Picture(HINSTANCE instance, int resourceBase, const std::vector<int>& dpis, int width,
                 int height, int count, int dpi)
    : width_(Scale(width, dpi)), height_(Scale(height, dpi)) {
    if (dpis.empty())
        return;
    // The variant drawn for this DPI, else the smallest larger one (or the largest), stretched.
    int chosen = static_cast<int>(dpis.size()) - 1;
    // The list must be in ascending order and parallel to consecutive resource ids. With 96, 144
    // and 192 in it, a dpi of 120 picks index 1 and so resourceBase + 1, while 240 finds no match
    // and keeps the last index, 2.
    for (int i = 0; i < static_cast<int>(dpis.size()); ++i) {
        if (dpis[i] >= dpi) {
            chosen = i;
            break;
        }
    }
    auto* source =
        static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCEW(resourceBase + chosen),
                                        IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!source)
        return;
    BITMAP info{};
    GetObjectW(source, sizeof info, &info);
    HBITMAP strip = source;
    // The strip holds count cells side by side, each width_ wide: two cells of 24 make 48 pixels.
    // Draw finds a cell by multiplying its index by width_.
    const int stripWidth = width_ * count;
    // A bitmap that already has the wanted size is used as loaded. Otherwise a stretched copy
    // takes its place and the loaded one is deleted, so one bitmap remains to be owned either way.
    if (info.bmWidth != stripWidth || info.bmHeight != height_) {
        HDC screen = GetDC(nullptr);
        HDC from = CreateCompatibleDC(screen);
        HDC to = CreateCompatibleDC(screen);
        strip = CreateCompatibleBitmap(screen, stripWidth, height_);
        HGDIOBJ oldFrom = SelectObject(from, source);
        HGDIOBJ oldTo = SelectObject(to, strip);
        SetStretchBltMode(to, COLORONCOLOR); // keeps the magenta key exact
        StretchBlt(to, 0, 0, stripWidth, height_, from, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
        DeleteDC(from);
        DeleteDC(to);
        ReleaseDC(nullptr, screen);
        DeleteObject(source);
    }
    // The mask: white where the picture has its magenta background. Then that background black,
    // so that the picture painted over the masked target leaves the target there.
    HDC screen = GetDC(nullptr);
    HDC pictureDc = CreateCompatibleDC(screen);
    HDC maskDc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    mask_.reset(CreateBitmap(stripWidth, height_, 1, 1, nullptr));
    HGDIOBJ oldPicture = SelectObject(pictureDc, strip);
    HGDIOBJ oldMask = SelectObject(maskDc, mask_.get());
    // When a colour bitmap is copied to a monochrome one, pixels equal to the source DC's
    // background colour become white and the rest black. Setting magenta as that colour makes the
    // copy below produce the mask.
    SetBkColor(pictureDc, kTransparent);
    BitBlt(maskDc, 0, 0, stripWidth, height_, pictureDc, 0, 0, SRCCOPY);
    // In the other direction, white mask bits take the background colour and black ones the text
    // colour. Black and white here mean that the AND turns the magenta pixels black and leaves the
    // picture's own pixels unchanged.
    SetBkColor(pictureDc, RGB(0, 0, 0));
    SetTextColor(pictureDc, RGB(255, 255, 255));
    BitBlt(pictureDc, 0, 0, stripWidth, height_, maskDc, 0, 0, SRCAND);
    SelectObject(pictureDc, oldPicture);
    SelectObject(maskDc, oldMask);
    DeleteDC(pictureDc);
    DeleteDC(maskDc);
    // From here the picture owns the strip. It must be out of pictureDc by now, because a bitmap
    // can be selected into one DC at a time and Draw selects it again.
    image_.reset(strip);
}

// Paints one cell in two passes. The AND with the mask clears the target where the picture will
// stand and keeps it elsewhere, then the OR adds the picture, whose background is black and
// changes nothing. An empty picture draws nothing.
void Picture::Draw(HDC dc, int index, int x, int y) const {
    if (!*this)
        return;
    HDC memory = CreateCompatibleDC(dc);
    if (!memory)
        return;
    // The monochrome mask is expanded with the target's text and background colours, so these must
    // be black and white for the AND to work. The caller's colours are put back at the end.
    const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
    const COLORREF oldBack = SetBkColor(dc, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(memory, mask_.get());
    BitBlt(dc, x, y, width_, height_, memory, index * width_, 0, SRCAND);
    SelectObject(memory, image_.get());
    BitBlt(dc, x, y, width_, height_, memory, index * width_, 0, SRCPAINT);
    SelectObject(memory, old);
    DeleteDC(memory);
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBack);
}

// ---- TPanel -----------------------------------------------------------------------------------

Panel::Panel(HINSTANCE instance, HWND parent, int id, const RECT& rect, COLORREF background,
             HWND dispatcher, const ErrorReport& report)
    : background_(background), brush_(CreateSolidBrush(background)), dispatcher_(dispatcher),
      report_(report) {
    // WS_EX_CONTROLPARENT lets keyboard navigation in a dialog-style message loop step into the
    // panel's children. WS_CLIPCHILDREN keeps the background fill from painting over them.
    CreateWindowExW(WS_EX_CLIENTEDGE | WS_EX_CONTROLPARENT, kPanelClass, L"",
                    WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, parent,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, this);
}

LRESULT Panel::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORDLG:
        // Child controls send these to their direct parent, which is the panel, while the handlers
        // live in the dispatcher. The result must go back unchanged: for the colour messages it is
        // the brush the child paints with.
        return SendMessageW(dispatcher_, message, wParam, lParam);
    case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(hwnd_, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush_.get());
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd_, &paint);
        RECT client;
        GetClientRect(hwnd_, &client);
        // The raised line lies just inside the sunken client edge that the window style draws
        // outside the client area.
        DrawEdge(dc, &client, BDR_RAISEDINNER, BF_RECT);
        EndPaint(hwnd_, &paint);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
}

// ---- TSpeedButton -----------------------------------------------------------------------------

SpeedButton::SpeedButton(HINSTANCE instance, HWND parent, int id, const RECT& rect,
                         const std::wstring& caption, HCURSOR cursor, HFONT font,
                         COLORREF textColor, const ErrorReport& report)
    : cursor_(cursor), textColor_(textColor), font_(font), report_(report) {
    CreateWindowExW(0, kSpeedButtonClass, caption.c_str(), WS_CHILD | WS_VISIBLE, rect.left,
                    rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, this);
}

// The new picture needs no background erase, as Paint covers the whole client area from its
// buffer.
void SpeedButton::SetPicture(Picture picture) {
    picture_ = std::move(picture);
    InvalidateRect(hwnd_, nullptr, FALSE);
}

// The mouse handlers call this on every move, so an unchanged look returns early and does not
// cause a repaint.
void SpeedButton::SetLook(bool hot, bool pressed) {
    if (hot == hot_ && pressed == pressed_)
        return;
    hot_ = hot;
    pressed_ = pressed;
    InvalidateRect(hwnd_, nullptr, FALSE);
}

// Notifies the parent the way a standard button does, so that a Panel parent passes it on to its
// dispatcher. The enabled test covers BM_CLICK and a button that was disabled between press and
// release.
void SpeedButton::Click() {
    if (IsWindowEnabled(hwnd_))
        SendMessageW(GetParent(hwnd_), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd_), BN_CLICKED),
                     reinterpret_cast<LPARAM>(hwnd_));
}

LRESULT SpeedButton::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETFONT:
        // The font stays the sender's: it is kept as a bare handle and must outlive its use here.
        font_ = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam))
            InvalidateRect(hwnd_, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font_);
    case WM_SETTEXT:
    case WM_ENABLE: {
        // The default procedure runs first, because it stores the new caption that Paint later
        // reads back from the window.
        const LRESULT result = DefWindowProcW(hwnd_, message, wParam, lParam);
        InvalidateRect(hwnd_, nullptr, FALSE);
        return result;
    }
    case WM_GETDLGCODE:
        // Tells the dialog manager that this is not a control to give keyboard input to.
        return DLGC_STATIC;
    case WM_SETFOCUS: {
        // Never keep the focus: hand it back to where it came from, else to the window.
        HWND previous = reinterpret_cast<HWND>(wParam);
        // The previous window is null when the focus came from another thread, and it may have
        // been destroyed since. The root window stands in for it then.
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
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT client;
        GetClientRect(hwnd_, &client);
        const bool inside = PtInRect(&client, at) != FALSE;
        // A leave request is used up once WM_MOUSELEAVE arrives, which clears tracking_, so the
        // next move over the button asks again. If the request fails, tracking_ stays false and
        // the next move retries.
        if (!tracking_) {
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd_, 0};
            tracking_ = TrackMouseEvent(&track) != FALSE;
        }
        // While the button holds the capture, moves outside it arrive here too. Dragging off the
        // button raises it, and dragging back on presses it again.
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
        // A release counts when the press began here and the capture was not lost in between.
        if (GetCapture() == hwnd_) {
            POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            RECT client;
            GetClientRect(hwnd_, &client);
            const bool inside = PtInRect(&client, at) != FALSE;
            // ReleaseCapture sends WM_CAPTURECHANGED before it returns, which already drops the
            // pressed look. The click comes last, after the look is settled, as its handler may
            // run for long or open a dialog.
            ReleaseCapture();
            SetLook(inside, false);
            if (inside)
                Click();
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Reached on a normal release and also when another window takes the capture. The button
        // must not stay pressed, since no WM_LBUTTONUP would follow in the second case.
        SetLook(hot_, false);
        return 0;
    case BM_CLICK:
        Click();
        return 0;
    case WM_ERASEBKGND:
        // Claims the erase as done. Paint fills the background in its buffer, and erasing here as
        // well would flicker.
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

// Draws background, edge, picture and caption into a buffer and copies it over in one step. It
// serves both WM_PAINT and WM_PRINTCLIENT, so it must draw to the given target and not fetch a DC
// of its own.
void SpeedButton::Paint(HDC target) const {
    RECT client;
    GetClientRect(hwnd_, &client);
    const int width = client.right, height = client.bottom;
    OffscreenDc buffer(target, width, height);
    if (!buffer)
        return;
    HDC dc = buffer.Get();
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    if (pressed_)
        DrawEdge(dc, &client, BDR_SUNKENOUTER, BF_RECT);
    else if (hot_)
        DrawEdge(dc, &client, BDR_RAISEDINNER, BF_RECT);

    const std::wstring caption = WindowText(hwnd_);
    HGDIOBJ oldFont = SelectObject(dc, font_ ? font_ : GetStockObject(DEFAULT_GUI_FONT));
    RECT textRect{0, 0, width, 0};
    // Measures without drawing. Without DT_SINGLELINE the caption may have several lines, and
    // their total height is needed to centre the block. DT_NOPREFIX keeps an ampersand as a plain
    // character here and in the drawing below.
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &textRect,
              DT_CALCRECT | DT_CENTER | DT_NOPREFIX);
    const int textHeight = textRect.bottom - textRect.top;
    const int spacing = picture_ ? Scale(4, WindowDpi(hwnd_)) : 0;
    const int blockHeight = picture_.Height() + spacing + textHeight;
    const int shift = pressed_ ? 1 : 0;
    // Picture, gap and caption are centred as one block, with odd remainders rounded up. A height
    // of 60 with a block of 24 + 4 + 13 = 41 gives (60 - 41 + 1) / 2 = 10, or 11 when pressed,
    // which moves the content down and right by a pixel.
    const int top = (height - blockHeight + 1) / 2 + shift;
    const bool enabled = IsWindowEnabled(hwnd_) != FALSE;
    picture_.Draw(dc, 0, (width - picture_.Width() + 1) / 2 + shift, top);

    RECT text{shift, top + picture_.Height() + spacing, width + shift, top + blockHeight};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, enabled ? textColor_ : GetSysColor(COLOR_GRAYTEXT));
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text,
              DT_CENTER | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    BitBlt(target, 0, 0, width, height, dc, 0, 0, SRCCOPY);
}

// ---- the hint -----------------------------------------------------------------------------------

namespace {

constexpr UINT_PTR kHintTimer = 1;

} // namespace

// Creates no window yet: Show does that at the first hover, so a hint that is never needed costs
// none.
Hint::Hint(HINSTANCE instance, HWND owner, std::wstring text, const ErrorReport& report)
    : instance_(instance), owner_(owner), text_(std::move(text)), report_(report) {}

Hint::~Hint() {
    if (hwnd_)
        DestroyWindow(hwnd_);
}

// Fed with the tool's messages by the watching procedure, this decides between showing, hiding and
// asking for the next mouse notification. It does not consume a message, and the tool still
// handles each one.
void Hint::OnToolMessage(HWND tool, UINT message) {
    switch (message) {
    case WM_MOUSEMOVE: {
        // Re-armed whenever the system stopped watching (after a hover, or a capture by the box).
        TRACKMOUSEEVENT query{sizeof query, TME_QUERY, nullptr, 0};
        TrackMouseEvent(&query);
        // Tracking is requested again when it belongs to another window, when leaving is not
        // watched, or when a hint that may still appear has no hover pending. While the hint is
        // visible no new hover is needed, so moves do not restart it.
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
        if (!dismissed_)
            Show();
        break;
    case WM_MOUSELEAVE:
        // Leaving ends the dismissal: the next time the pointer comes to rest on the tool, the
        // hint may appear again.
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

void Hint::Track(HWND tool) {
    // A dismissed hint asks for the leave notification alone. That one is still needed, because it
    // is what clears dismissed_.
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE | (dismissed_ ? 0u : TME_HOVER), tool,
                          HOVER_DEFAULT};
    TrackMouseEvent(&track);
}

void Hint::Show() {
    if (!hwnd_) {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        // If the metrics cannot be read, font_ stays empty, and both the measuring here and
        // WM_PAINT fall back to the same stock font, so size and text still agree.
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
            font_.reset(CreateFontIndirectW(&metrics.lfStatusFont));
        CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, kHintClass,
                        text_.c_str(), WS_POPUP | WS_BORDER, 0, 0, 0, 0, owner_, nullptr, instance_,
                        this);
        if (!hwnd_)
            return;
    }
    // The text's size with a margin, under the pointer, inside the screen that holds it.
    RECT text{};
    if (HDC dc = GetDC(hwnd_)) {
        HGDIOBJ old = SelectObject(dc, font_ ? font_.get() : GetStockObject(DEFAULT_GUI_FONT));
        DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &text,
                  DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(hwnd_, dc);
    }
    // Margin and border are added on both sides. A text 100 wide with a border of 1 gives 100 + 2
    // * (2 + 1) = 106, and WM_PAINT takes the same margin off again.
    const int width = text.right + 2 * (kHintMargin + GetSystemMetrics(SM_CXBORDER));
    const int height = text.bottom + 2 * (kHintMargin + GetSystemMetrics(SM_CYBORDER));
    POINT at{};
    GetCursorPos(&at);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& screen = monitor.rcMonitor;
    // Three quarters of the cursor's height below the hot spot: 24 pixels for a cursor 32 high.
    int x = at.x, y = at.y + GetSystemMetrics(SM_CYCURSOR) * 3 / 4;
    if (x + width > screen.right)
        x = screen.right - width;
    // Moved above the pointer, not just pushed up, so that it does not cover the spot. On a screen
    // ending at 1080, a pointer at 1070 and a height of 20 give a top of 1050.
    if (y + height > screen.bottom)
        y = at.y - height;
    // The left limit is applied last, so a hint wider than the screen loses its end and not its
    // beginning.
    SetWindowPos(hwnd_, HWND_TOPMOST, x < screen.left ? screen.left : x, y, width, height,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(hwnd_, nullptr, TRUE);
    // Hidden again after ten double-click times, as the system's hints are.
    SetTimer(hwnd_, kHintTimer, GetDoubleClickTime() * 10, nullptr);
}

// Used for a key, a mouse button or wheel and for the timer running out. The flag keeps the hint
// away while the pointer stays on the tool, until WM_MOUSELEAVE resets it.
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
    case WM_NCHITTEST:
        // Passes mouse messages through to the window below. Otherwise a hint under the pointer
        // would take the mouse from its tool, which would report a leave and hide the hint.
        return HTTRANSPARENT;
    case WM_TIMER:
        if (wParam == kHintTimer)
            Dismiss();
        return 0;
    case WM_ERASEBKGND:
        // WM_PAINT fills the whole client area itself.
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
        InflateRect(&client, -kHintMargin, -kHintMargin);
        DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &client,
                  DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
        EndPaint(hwnd_, &paint);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
}

// ---- the picture push button ------------------------------------------------------------------

void DrawPictureButton(const DRAWITEMSTRUCT& item, const Picture& picture, bool isDefault,
                       int dpi) {
    const int width = item.rcItem.right - item.rcItem.left;
    const int height = item.rcItem.bottom - item.rcItem.top;
    // The buffer starts at 0, 0 whatever the item's position. The final copy adds rcItem's left
    // and top.
    OffscreenDc buffer(item.hDC, width, height);
    if (!buffer)
        return;
    HDC dc = buffer.Get();
    RECT frame{0, 0, width, height};
    FillRect(dc, &frame, GetSysColorBrush(COLOR_BTNFACE));

    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    // The default button gets a dark outer line, and the frame shrinks by one pixel so that the
    // button edge is drawn inside it.
    if (isDefault) {
        FrameRect(dc, &frame, GetSysColorBrush(COLOR_WINDOWFRAME));
        InflateRect(&frame, -1, -1);
    }
    // A pressed default button has a flat shadow line in place of the sunken edge that other
    // pressed buttons get.
    if (pressed && isDefault)
        FrameRect(dc, &frame, GetSysColorBrush(COLOR_BTNSHADOW));
    else
        DrawFrameControl(dc, &frame, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));

    const std::wstring caption = WindowText(item.hwndItem);
    HGDIOBJ oldFont =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
    SIZE text{};
    GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
    const int spacing = picture ? Scale(4, dpi) : 0;
    const int shift = pressed ? 1 : 0;
    // Picture, gap and caption are centred side by side. A width of 100 with 16 + 4 + 40 gives
    // (100 - 60 + 1) / 2 = 20, and 21 when pressed. Unlike the speed button, the caption is
    // measured and drawn as a single line.
    const int left = (width - (picture.Width() + spacing + text.cx) + 1) / 2 + shift;
    // Cell 1 of the strip is the disabled picture, cell 0 the normal one, so a picture used here
    // needs both.
    picture.Draw(dc, disabled ? 1 : 0, left, (height - picture.Height() + 1) / 2 + shift);

    const int textLeft = left + picture.Width() + spacing;
    const int textTop = (height - text.cy + 1) / 2 + shift;
    SetBkMode(dc, TRANSPARENT);
    // The disabled caption looks engraved: a highlight copy one pixel down and right, then the
    // shadow-coloured text over it. The order matters, as the second must cover the first.
    if (disabled) {
        SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        TextOutW(dc, textLeft + 1, textTop + 1, caption.c_str(), static_cast<int>(caption.size()));
        SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
    } else {
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    }
    TextOutW(dc, textLeft, textTop, caption.c_str(), static_cast<int>(caption.size()));
    SelectObject(dc, oldFont);

    // Drawn after the content, because DrawFocusRect inverts what is already there.
    if (item.itemState & ODS_FOCUS) {
        RECT focus{0, 0, width, height};
        InflateRect(&focus, -4, -4);
        DrawFocusRect(dc, &focus);
    }
    BitBlt(item.hDC, item.rcItem.left, item.rcItem.top, width, height, dc, 0, 0, SRCCOPY);
}

// ---- focus watching ---------------------------------------------------------------------------

namespace {

// Belongs to one control and is freed at its WM_NCDESTROY. The listener and the hint are not owned
// and must outlive the control.
struct Watch {
    WNDPROC original;
    FocusListener* listener;
    HCURSOR cursor;
    Hint* hint;
};

LRESULT CALLBACK WatchProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* watch = reinterpret_cast<Watch*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!watch)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    // Copied out at once, because the WM_NCDESTROY case still needs it after deleting the watch.
    const WNDPROC original = watch->original;
    if (watch->hint)
        watch->hint->OnToolMessage(hwnd, message);
    switch (message) {
    case WM_LBUTTONDBLCLK:
        message = WM_LBUTTONDOWN;
        break;
    case WM_SETCURSOR:
        if (watch->cursor && LOWORD(lParam) == HTCLIENT) {
            SetCursor(watch->cursor);
            return TRUE;
        }
        break;
    case WM_SETFOCUS: {
        const LRESULT result = CallWindowProcW(original, hwnd, message, wParam, lParam);
        // Told after the control has handled the focus itself, so the listener has the last word
        // on its state.
        watch->listener->OnControlFocus(hwnd);
        return result;
    }
    case WM_NCDESTROY:
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        delete watch;
        return CallWindowProcW(original, hwnd, message, wParam, lParam);
    default:
        break;
    }
    return CallWindowProcW(original, hwnd, message, wParam, lParam);
}

} // namespace

void WatchControl(HWND control, FocusListener& listener, HCURSOR cursor, Hint* hint) {
    auto* watch = new Watch{nullptr, &listener, cursor, hint};
    // The slot must be filled before the procedure changes, since WatchProcedure treats an empty
    // one as no watch and skips the original procedure.
    SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(watch));
    watch->original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchProcedure)));
}

// ---- wrappers ---------------------------------------------------------------------------------

std::wstring WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0)
        return {};
    // One character more than the length, for the terminating null that WM_GETTEXT writes. For
    // "Start" that is a buffer of 6, with 5 reported as copied.
    std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT copied =
        SendMessageW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    // Cut to the count really copied, as the length asked for beforehand may be larger than the
    // text.
    return std::wstring(buffer.data(), static_cast<std::size_t>(copied));
}

void EditControl::SetText(const std::wstring& text) {
    SendMessageW(hwnd_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void EditControl::SetColor(platform::Color color) {
    color_ = color;
    // For a system colour the brush stays empty, and PaintColors then answers with a system brush
    // that nobody has to delete.
    brush_.reset(color.system ? nullptr : CreateSolidBrush(RGB(color.r, color.g, color.b)));
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void EditControl::SetFocus() {
    ::SetFocus(hwnd_);
}

HBRUSH EditControl::PaintColors(HDC dc) const {
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    // A missing brush, after a failed creation, is treated like the system colour, so that the
    // text background does not differ from the rest of the box.
    if (color_.system || !brush_) {
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return GetSysColorBrush(COLOR_WINDOW);
    }
    SetBkColor(dc, RGB(color_.r, color_.g, color_.b));
    // Remains owned by the control wrapper: the caller hands it to the system for painting and
    // must not delete it.
    return brush_.get();
}

void LabelControl::SetText(const std::wstring& text) {
    SendMessageW(hwnd_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // Must follow the new text, because FitToText measures what it reads back from the window.
    FitToText(hwnd_, WindowDpi(hwnd_));
}

SIZE TextExtent(HFONT font, const std::wstring& text) {
    SIZE extent{};
    if (HDC dc = GetDC(nullptr)) {
        // A control without a font of its own draws in the system font, so a null font is measured
        // with that one. If no DC can be had, the extent stays zero.
        HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
    }
    return extent;
}

int LabelHeight(int dpi) {
    // Depends on the DPI alone, so labels keep one height whatever their text or font.
    return Scale(13, dpi);
}

void FitToText(HWND label, int dpi) {
    const SIZE extent = TextExtent(reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)),
                                   WindowText(label));
    // The top left corner stays where it is and the label grows or shrinks to the right. An empty
    // text gives a width of zero.
    SetWindowPos(label, nullptr, 0, 0, extent.cx, LabelHeight(dpi),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(label, nullptr, TRUE);
}

void WidenCheckBoxLeftward(RECT& rect, HFONT font, const std::wstring& caption, int dpi) {
    const int needed = TextExtent(font, caption).cx + Scale(kCheckBoxTextOffset, dpi);
    // The right edge is kept and a box that is wide enough is left alone. From 100 to 180 with 110
    // needed, the left edge moves to 70.
    if (needed > rect.right - rect.left)
        rect.left = rect.right - needed;
}

bool CheckControl::Checked() const {
    // A third, indeterminate state would count as not checked.
    return SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CheckControl::SetChecked(bool checked) {
    // Setting the state by message sends the parent no BN_CLICKED, so a click handler does not run
    // for it.
    SendMessageW(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

} // namespace win32
