// The wrappers through which TForm7's handlers reach the window's real child controls.
#pragma once

#include <windows.h>

#include <string>

#include "platform/Color.h"
#include "platform/Controls.h"
#include "win32/Handles.h"
#include "win32/TextLayout.h"

namespace ui {

// A colour as GDI takes it; the system's window colour is the system colour systemIndex.
inline COLORREF ColorOf(platform::Color color, int systemIndex) {
    return color.system ? GetSysColor(systemIndex) : RGB(color.r, color.g, color.b);
}

// A child control reached through its handle, which it does not own: the parent window destroys
// its children.
class ChildControl {
public:
    void Attach(HWND control) { hwnd_ = control; }

protected:
    ~ChildControl() = default;
    HWND hwnd_ = nullptr;
};

class EditControl : public platform::EditBox, public ChildControl {
public:
    std::wstring Text() const override { return win32::WindowText(hwnd_); }
    void SetText(const std::wstring& text) override;
    platform::Color GetColor() const override { return color_; }
    void SetColor(platform::Color color) override;
    void SetFocus() override;

    // In high contrast the box has the system's window colours, and the sky blue that marks a
    // refused folder becomes the system's highlight colours.
    void SetHighContrast(bool on);

    // Answers WM_CTLCOLOREDIT: the background colour for the text and the brush for the rest.
    HBRUSH PaintColors(HDC dc) const;

private:
    platform::Color color_ = platform::clWindow;
    bool highContrast_ = false;
    win32::UniqueBrush brush_;
};

// A label that sizes itself to its text each time the text is set, and tells assistive tools
// when the text changes.
class LabelControl : public platform::TextControl, public ChildControl {
public:
    std::wstring Text() const override { return win32::WindowText(hwnd_); }
    void SetText(const std::wstring& text) override;
};

class CheckControl : public platform::CheckBox, public ChildControl {
public:
    bool Checked() const override;
    void SetChecked(bool checked) override;
};

} // namespace ui
