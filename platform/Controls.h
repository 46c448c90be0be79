// What the window's logic may do with its controls and with the window itself.
// The Win32 window implements these over real child windows; tests use in-memory fakes.
#pragma once

#include <string>

#include "platform/Color.h"

namespace platform {

// A control with a text: a label's caption or an edit box's contents.
class TextControl {
public:
    virtual ~TextControl() = default;
    virtual std::wstring Text() const = 0;
    virtual void SetText(const std::wstring& text) = 0;
};

class EditBox : public TextControl {
public:
    virtual Color GetColor() const = 0;
    virtual void SetColor(Color color) = 0; // background colour
    virtual void SetFocus() = 0;            // moves the keyboard focus to the box
};

class CheckBox {
public:
    virtual ~CheckBox() = default;
    virtual bool Checked() const = 0;
    virtual void SetChecked(bool checked) = 0;
};

// The window as a whole.
class FormWindow {
public:
    virtual ~FormWindow() = default;
    // Paints at once whatever of the window and its controls waits to be painted.
    virtual void PaintNow() = 0;
    // Paints at once whatever of the status panel waits to be painted.
    virtual void PaintStatusNow() = 0;
    // Asks the window to close; the close runs the form's close handler first.
    virtual void Close() = 0;
};

} // namespace platform
