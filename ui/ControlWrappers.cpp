// The edit box, label and check box wrappers over their child windows.
#include "ui/ControlWrappers.h"

#include "win32/Dpi.h"

namespace ui {

void EditControl::SetText(const std::wstring& text) {
    SendMessageW(hwnd_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void EditControl::SetColor(platform::Color color) {
    color_ = color;
    brush_.reset(color.system ? nullptr : CreateSolidBrush(RGB(color.r, color.g, color.b)));
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void EditControl::SetFocus() {
    ::SetFocus(hwnd_);
}

HBRUSH EditControl::PaintColors(HDC dc) const {
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    if (color_.system || !brush_) {
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return GetSysColorBrush(COLOR_WINDOW);
    }
    SetBkColor(dc, RGB(color_.r, color_.g, color_.b));
    return brush_.get();
}

void LabelControl::SetText(const std::wstring& text) {
    SendMessageW(hwnd_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    FitToText(hwnd_, win32::WindowDpi(hwnd_));
}

bool CheckControl::Checked() const {
    return SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CheckControl::SetChecked(bool checked) {
    SendMessageW(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

} // namespace ui
