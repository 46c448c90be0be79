// The classic message dialog: built from a template in memory and laid out in pixels for the DPI
// of the window it belongs to.
#include <algorithm>
#include <vector>

#include "platform/Error.h"
#include "platform/win32/Modal.h"
#include "platform/win32/Win32Services.h"
#include "win32/Dpi.h"
#include "win32/Handles.h"

namespace win32 {

namespace {

// Shows a modal message box with one OK button whose size follows its text. ShowMessage picks the
// owner and its DPI, measures the text in the message font, and computes every rectangle into a
// Layout before any window exists. It then writes a dialog template with zero coordinates and runs
// it, and MessageDialogProc puts the controls and the dialog in place from that Layout at
// WM_INITDIALOG. The Layout and the font live on ShowMessage's stack, which works because the
// dialog call returns only after the dialog has closed.
constexpr WORD kIconId = 0x0440; // as the system's message box numbers its icon
constexpr WORD kTextId = 0xFFFF; // as the system's message box numbers its text

// A dialog template written word by word, as the dialog manager reads it.
class TemplateWriter {
public:
    // Must come first, and its item count must equal the number of Item calls that follow. The
    // style carries no DS_SETFONT, so no font fields follow the caption; the fonts are sent at
    // WM_INITDIALOG instead.
    void Dialog(DWORD style, WORD items, const std::wstring& caption) {
        Dword(style);
        Dword(0); // extended style
        Word(items);
        for (int i = 0; i < 4; ++i)
            Word(0); // x, y, cx, cy: laid out in pixels at WM_INITDIALOG
        Word(0);     // no menu
        Word(0);     // the dialog class
        String(caption);
    }
    void Item(DWORD style, WORD id, WORD classAtom, const std::wstring& text) {
        // An odd count of 16-bit words means the end is not on a DWORD. With the caption "Error"
        // the header takes 11 words and the text 6 with its terminator, 17 in all, so one padding
        // word brings the first item to word 18.
        if (words_.size() % 2)
            Word(0); // each item starts on a DWORD
        Dword(style);
        Dword(0);
        for (int i = 0; i < 4; ++i)
            Word(0);
        Word(id);
        // 0xFFFF announces that the class is given as an atom in the next word, not as a name.
        Word(0xFFFF);
        Word(classAtom);
        String(text);
        Word(0); // no creation data
    }
    // The pointer goes into the vector's own storage, so it is valid only until the next Dialog or
    // Item call and while the writer lives.
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void Word(WORD value) { words_.push_back(value); }
    void Dword(DWORD value) {
        Word(LOWORD(value));
        Word(HIWORD(value));
    }
    void String(const std::wstring& text) {
        words_.insert(words_.end(), text.begin(), text.end());
        Word(0);
    }
    std::vector<WORD> words_;
};

constexpr WORD kButtonAtom = 0x0080;
constexpr WORD kStaticAtom = 0x0082;

// Where everything goes, in pixels, worked out before the dialog exists.
struct Layout {
    // Borrowed: ShowMessage owns the font and must keep it until the dialog is gone, since the
    // controls draw with it.
    HFONT font;
    HICON icon;
    RECT window;                         // screen coordinates
    RECT iconRect, textRect, buttonRect; // client coordinates
};

INT_PTR CALLBACK MessageDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        // lParam is the pointer ShowMessage passed as the dialog's creation parameter.
        const auto& layout = *reinterpret_cast<const Layout*>(lParam);
        SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
        auto place = [dialog](int id, const RECT& r) {
            SetWindowPos(GetDlgItem(dialog, id), nullptr, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
        };
        SendDlgItemMessageW(dialog, kIconId, STM_SETICON, reinterpret_cast<WPARAM>(layout.icon), 0);
        SendDlgItemMessageW(dialog, kTextId, WM_SETFONT, reinterpret_cast<WPARAM>(layout.font), 0);
        SendDlgItemMessageW(dialog, IDOK, WM_SETFONT, reinterpret_cast<WPARAM>(layout.font), 0);
        place(kIconId, layout.iconRect);
        place(kTextId, layout.textRect);
        place(IDOK, layout.buttonRect);
        const RECT& w = layout.window;
        SetWindowPos(dialog, nullptr, w.left, w.top, w.right - w.left, w.bottom - w.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(dialog, DM_SETDEFID, IDOK, 0);
        return TRUE; // the focus goes to the first tab stop, the OK button
    }
    case WM_COMMAND:
        // Enter arrives as IDOK. Esc arrives as IDCANCEL from the dialog manager although no
        // button has that id, so both must be accepted for Esc to close the box.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

const wchar_t* Caption(platform::DialogKind kind) {
    switch (kind) {
    case platform::DialogKind::Warning:
        return L"Warning";
    case platform::DialogKind::Error:
        return L"Error";
    case platform::DialogKind::Information:
        break;
    }
    // Information leaves the switch by break, so this return also serves any value outside the
    // enumeration.
    return L"Information";
}

const wchar_t* IconName(platform::DialogKind kind) {
    switch (kind) {
    case platform::DialogKind::Warning:
        return IDI_WARNING;
    case platform::DialogKind::Error:
        return IDI_ERROR;
    case platform::DialogKind::Information:
        break;
    }
    return IDI_INFORMATION;
}

// Turns a position and size into the edges a RECT holds, right and bottom being exclusive.
RECT Rect(int left, int top, int width, int height) {
    return RECT{left, top, left + width, top + height};
}

} // namespace

void Dialogs::ShowMessage(platform::DialogKind kind, const std::wstring& text) {
    const HWND owner = ActiveOwner();
    const int dpi = owner ? WindowDpi(owner) : SystemDpi();
    auto scaled = [dpi](int pixelsAt96) { return Scale(pixelsAt96, dpi); };

    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LOGFONTW logFont = metrics.lfMessageFont;
    // The metrics are given for the system DPI, so the height is rescaled to the owner's: -12 at
    // 96 DPI becomes -18 at 144. The sign is kept, as a negative height means character height
    // rather than cell height.
    logFont.lfHeight = MulDiv(logFont.lfHeight, dpi, SystemDpi());
    const UniqueFont font(CreateFontIndirectW(&logFont));

    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(owner ? MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY)
                          : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY),
                    &monitor);
    const RECT& screen = monitor.rcMonitor;

    // The text's size as the static control will draw it, broken to half the screen's width.
    const int maxTextWidth = (screen.right - screen.left) / 2;
    RECT measured{0, 0, maxTextWidth, 0};
    int lineHeight = 0;
    if (HDC dc = GetDC(nullptr)) {
        const HGDIOBJ previous = SelectObject(dc, font.get());
        // The flags mirror the text control: SS_LEFT wraps words and expands tabs, and SS_NOPREFIX
        // shows "&" literally. If they differed, the measured size would not fit what is drawn.
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured,
                  DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        lineHeight = tm.tmHeight;
        // The font has to leave the DC before UniqueFont deletes it.
        SelectObject(dc, previous);
        ReleaseDC(nullptr, dc);
    }
    // DrawText widens the rectangle for a single word longer than the limit, so the width is
    // capped again here.
    const int textWidth = std::min<int>(measured.right, maxTextWidth);
    // Keeps room for at least one line, even when the text is empty.
    const int textHeight = std::max<int>(measured.bottom, lineHeight);

    const HICON icon = LoadIconW(nullptr, IconName(kind));
    const int iconSize = GetSystemMetrics(SM_CXICON);
    const int margin = scaled(12), gap = scaled(12);
    const int buttonWidth = scaled(75), buttonHeight = scaled(23);

    Layout layout{};
    layout.font = font.get();
    layout.icon = icon;
    // The taller of icon and text sets the body height and the other is centred in it. For a
    // 32-pixel icon and a 200 x 15 text at 96 DPI, the text starts at 56, 20, the client area is
    // 268 x 91 and the button sits at 96, 56.
    const int bodyHeight = std::max(iconSize, textHeight);
    layout.iconRect = Rect(margin, margin + (bodyHeight - iconSize) / 2, iconSize, iconSize);
    const int textLeft = margin + iconSize + gap;
    layout.textRect = Rect(textLeft, margin + (bodyHeight - textHeight) / 2, textWidth, textHeight);
    const int clientWidth = std::max(textLeft + textWidth + margin, buttonWidth + 2 * margin);
    const int buttonTop = margin + bodyHeight + gap;
    layout.buttonRect = Rect((clientWidth - buttonWidth) / 2, buttonTop, buttonWidth, buttonHeight);
    const int clientHeight = buttonTop + buttonHeight + margin;

    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFOREGROUND;
    // The template's size is for the whole window, so the frame and caption are added to the
    // client size for this style and DPI.
    const SIZE frame =
        WindowSizeForClient(clientWidth, clientHeight, style, WS_EX_DLGMODALFRAME, dpi);
    const int width = frame.cx, height = frame.cy;
    layout.window = Rect(screen.left + (screen.right - screen.left - width) / 2,
                         screen.top + (screen.bottom - screen.top - height) / 2, width, height);

    TemplateWriter dialog;
    dialog.Dialog(style, 3, Caption(kind));
    dialog.Item(WS_CHILD | WS_VISIBLE | SS_ICON, kIconId, kStaticAtom, L"");
    dialog.Item(WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT | SS_NOPREFIX, kTextId, kStaticAtom,
                text);
    dialog.Item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, IDOK, kButtonAtom,
                L"OK");

    // The dialog manager disables the owner itself; the program's other windows are ours to keep
    // out of reach.
    const DisabledWindows others(owner);
    const INT_PTR result =
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.Get(), owner, MessageDialogProc,
                                reinterpret_cast<LPARAM>(&layout));
    // Otherwise the result is just the button id, which a one-button dialog has no use for. The
    // error code is read while the exception is being built, before unwinding re-enables the other
    // windows and could overwrite it.
    if (result == -1)
        throw platform::Error(ErrorText(GetLastError()));
}

} // namespace win32
