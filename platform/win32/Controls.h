// The window's own kinds of control (TPanel, TSpeedButton, the picture push button's painting,
// pictures at the window's DPI) and the wrappers through which TForm7's handlers reach the real
// child windows.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/Controls.h"
#include "platform/win32/Handles.h"

namespace win32 {

// Where an error that a handler raised is shown (win32::ShowErrorReport in the program).
using ErrorReport = std::function<void(const std::wstring&)>;

// Shows the exception being handled: a platform::Error by its message, another std::exception by
// its what() text, anything else with an empty text. Call only inside a catch block.
void ReportCurrentException(const ErrorReport& report) noexcept;

// Runs one piece of a window procedure so that nothing it throws reaches Windows: the error goes to
// the report and the procedure answers onError.
template <typename Body>
LRESULT Guarded(const ErrorReport& report, LRESULT onError, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        ReportCurrentException(report);
        return onError;
    }
}

using UniqueBrush = std::unique_ptr<std::remove_pointer_t<HBRUSH>, GdiObjectDeleter>;

inline constexpr const wchar_t* kPanelClass = L"TPanel";
inline constexpr const wchar_t* kSpeedButtonClass = L"TSpeedButton";

// Registers TPanel and TSpeedButton (once per process; later calls do nothing).
void RegisterControlClasses(HINSTANCE instance);

// A row of equal images from a picture resource (Form7Resources.h), at a DPI, drawn with their
// magenta background left out.
class Picture {
public:
    Picture() = default;
    // resourceBase names the 96-DPI variant; width x height is one image's size at 96 DPI.
    Picture(HINSTANCE instance, int resourceBase, int width, int height, int count, int dpi);
    Picture(Picture&& other) noexcept;
    Picture& operator=(Picture&& other) noexcept;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture();

    explicit operator bool() const { return list_ != nullptr; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void Draw(HDC dc, int index, int x, int y) const;

private:
    HIMAGELIST list_ = nullptr;
    int width_ = 0, height_ = 0;
};

// TPanel: a sunken client edge with a one-pixel raised bevel inside, no caption, no focus. It hands
// its children's notifications (commands, notifications, owner drawing, colours) to the window
// that dispatches them.
class Panel {
public:
    Panel(HINSTANCE instance, HWND parent, int id, COLORREF background, HWND dispatcher,
          const ErrorReport& report);
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    HWND Handle() const { return hwnd_; }
    HBRUSH Brush() const { return brush_.get(); }
    COLORREF Background() const { return background_; }
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    HWND hwnd_ = nullptr;
    COLORREF background_;
    UniqueBrush brush_;
    HWND dispatcher_;
    const ErrorReport& report_;
};

// TSpeedButton: a flat button with a picture above its caption (its window text), both centred; a
// raised edge under the mouse, a sunken one while pressed. It never takes the keyboard focus; a
// click, or BM_CLICK, sends BN_CLICKED to its parent.
class SpeedButton {
public:
    SpeedButton(HINSTANCE instance, HWND parent, int id, const std::wstring& caption,
                HCURSOR cursor, COLORREF textColor, const ErrorReport& report);
    SpeedButton(const SpeedButton&) = delete;
    SpeedButton& operator=(const SpeedButton&) = delete;

    HWND Handle() const { return hwnd_; }
    void SetPicture(Picture picture);
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint(HDC dc) const;
    void SetLook(bool hot, bool pressed);
    void Click();

    HWND hwnd_ = nullptr;
    HCURSOR cursor_;
    COLORREF textColor_;
    HFONT font_ = nullptr;
    Picture picture_;
    bool hot_ = false, pressed_ = false, tracking_ = false;
    const ErrorReport& report_;
};

// Paints the picture push button (BS_OWNERDRAW) into a memory bitmap, then onto the button: the
// classic raised or pressed frame, the default-button frame when asked, the picture (image 0, or 1
// when disabled) left of the caption, both centred, and the focus rectangle.
void DrawPictureButton(const DRAWITEMSTRUCT& item, const Picture& picture, bool isDefault, int dpi);

// Told when a watched control receives the keyboard focus.
class FocusListener {
public:
    virtual void OnControlFocus(HWND control) noexcept = 0;

protected:
    ~FocusListener() = default;
};

// Subclasses a focusable control: tells the listener when it receives the focus, shows the cursor
// over it (null: the class's own), and makes a double click two clicks.
void WatchControl(HWND control, FocusListener& listener, HCURSOR cursor);

// A window's text, through WM_GETTEXT.
std::wstring WindowText(HWND window);

// Sizes a label to its text: the text's extent in the label's font wide, 13 pixels at 96 DPI high.
void FitToText(HWND label, int dpi);

// Room a check box needs left of its caption (the box and the gap), at 96 DPI.
constexpr int kCheckBoxTextOffset = 20;

// Widens a check box to the left, its right edge kept, when its caption does not fit: the space
// to its right belongs to the save-and-exit button, and a cut caption cannot be read.
void WidenCheckBoxLeftward(HWND check, int dpi);

class EditControl : public platform::EditBox {
public:
    void Attach(HWND edit) { hwnd_ = edit; }
    HWND Handle() const { return hwnd_; }

    std::wstring Text() const override { return WindowText(hwnd_); }
    void SetText(const std::wstring& text) override;
    platform::Color GetColor() const override { return color_; }
    void SetColor(platform::Color color) override;
    void SetFocus() override;

    // Answers WM_CTLCOLOREDIT: the background colour for the text and the brush for the rest.
    HBRUSH PaintColors(HDC dc) const;

private:
    HWND hwnd_ = nullptr;
    platform::Color color_ = platform::clWindow;
    UniqueBrush brush_;
};

// A label that sizes itself to its text each time the text is set.
class LabelControl : public platform::TextControl {
public:
    void Attach(HWND label) { hwnd_ = label; }
    HWND Handle() const { return hwnd_; }

    std::wstring Text() const override { return WindowText(hwnd_); }
    void SetText(const std::wstring& text) override;

private:
    HWND hwnd_ = nullptr;
};

class CheckControl : public platform::CheckBox {
public:
    void Attach(HWND box) { hwnd_ = box; }
    bool Checked() const override;
    void SetChecked(bool checked) override;

private:
    HWND hwnd_ = nullptr;
};

} // namespace win32
