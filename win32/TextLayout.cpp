// Window texts and their sizes in a font.
#include "win32/TextLayout.h"

#include <vector>

#include "win32/Dpi.h"

namespace win32 {

std::wstring WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0)
        return {};
    // One element more than the length, since WM_GETTEXT counts the terminating null in the buffer
    // size.
    std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT copied =
        SendMessageW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    // The reported length may exceed the real text, so the copied count, which excludes the null,
    // decides.
    return std::wstring(buffer.data(), static_cast<std::size_t>(copied));
}

// Measures the text as a single line; without a screen DC the extent stays zero.
SIZE TextExtent(HFONT font, const std::wstring& text) {
    SIZE extent{};
    if (HDC dc = GetDC(nullptr)) {
        HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
    }
    return extent;
}

int LabelHeight(int dpi) {
    return Scale(13, dpi);
}

void FitToText(HWND label, int dpi) {
    // WM_GETFONT answers null for a control in the system font; TextExtent then measures with that
    // font.
    const SIZE extent = TextExtent(reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)),
                                   WindowText(label));
    SetWindowPos(label, nullptr, 0, 0, extent.cx, LabelHeight(dpi),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(label, nullptr, TRUE);
}

void WidenCheckBoxLeftward(RECT& rect, HFONT font, const std::wstring& caption, int dpi) {
    const int needed = TextExtent(font, caption).cx + Scale(kCheckBoxTextOffset, dpi);
    // With 120 needed, a rectangle from 100 to 200 becomes 80 to 200; one already wide enough is
    // unchanged.
    if (needed > rect.right - rect.left)
        rect.left = rect.right - needed;
}

} // namespace win32
