// The edit box, label and check box wrappers over their child windows.
#include "ui/ControlWrappers.h"

#include "win32/Accessible.h"
#include "win32/Dpi.h"

namespace ui {

void EditControl::SetText(const std::wstring& text) {
    SendMessageW(hwnd_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void EditControl::SetColor(platform::Color color) {
    color_ = color;
    // A system colour needs no brush of its own, and the empty brush_ sends PaintColors to the
    // system's window brush. The repaint requested below makes the control ask for its colours
    // again.
    brush_.reset(color.system ? nullptr : CreateSolidBrush(RGB(color.r, color.g, color.b)));
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void EditControl::SetFocus() {
    ::SetFocus(hwnd_);
}

void EditControl::SetHighContrast(bool on) {
    if (on == highContrast_)
        return;
    highContrast_ = on;
    InvalidateRect(hwnd_, nullptr, TRUE);
}

HBRUSH EditControl::PaintColors(HDC dc) const {
    // Tested before the general case, because high contrast otherwise discards color_ and the sky
    // blue mark would be lost.
    if (highContrast_ && color_ == platform::clSkyBlue) {
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
        return GetSysColorBrush(COLOR_HIGHLIGHT);
    }
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    // Also the way out when CreateSolidBrush failed: text background and brush then still match.
    if (highContrast_ || color_.system || !brush_) {
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return GetSysColorBrush(COLOR_WINDOW);
    }
    SetBkColor(dc, RGB(color_.r, color_.g, color_.b));
    return brush_.get();
}

void LabelControl::SetText(const std::wstring& text) {
    // Compared before the new text is set, as Text() reads the window itself. Setting the same
    // text again still refits the label but is not announced.
    const bool changed = text != Text();
    SendMessageW(hwnd_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    win32::FitToText(hwnd_, win32::WindowDpi(hwnd_));
    // A status appears where no focus is: a screen reader speaks it only when told.
    if (changed)
        win32::AnnounceTextChange(hwnd_);
}

bool CheckControl::Checked() const {
    return SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CheckControl::SetChecked(bool checked) {
    SendMessageW(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

} // namespace ui
