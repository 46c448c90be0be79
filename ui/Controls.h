// The window's own kinds of control (TPanel, TSpeedButton, the picture push button's painting,
// pictures at the window's DPI) and the wrappers through which TForm7's handlers reach the real
// child windows.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "win32/Handles.h"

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

// The window procedure of each of our window classes: one object per window, reached through
// GWLP_USERDATA (set from the creation parameter at WM_NCCREATE, cleared at WM_NCDESTROY), every
// message handled by its OnMessage under Guarded. A class befriends it for hwnd_, report_ and
// OnMessage.
template <typename Object>
LRESULT CALLBACK ObjectProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Object* self;
    if (message == WM_NCCREATE) {
        self = static_cast<Object*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        if (self)
            self->hwnd_ = hwnd;
    } else {
        self = reinterpret_cast<Object*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (!self)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return Guarded(self->report_, 0, [&] { return self->OnMessage(message, wParam, lParam); });
}

using UniqueBrush = std::unique_ptr<std::remove_pointer_t<HBRUSH>, GdiObjectDeleter>;
using UniqueBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, GdiObjectDeleter>;

inline constexpr const wchar_t* kPanelClass = L"TPanel";
inline constexpr const wchar_t* kSpeedButtonClass = L"TSpeedButton";
inline constexpr const wchar_t* kHintClass = L"THintWindow";

// Registers TPanel, TSpeedButton and THintWindow (once per process; later calls do nothing).
void RegisterControlClasses(HINSTANCE instance);

// A row of equal images from a picture resource, at a DPI, drawn with their magenta background
// left out: the images with that background made black, and a mask that is white where it was.
class Picture {
public:
    Picture() = default;
    // The resource is drawn for each of dpis (ascending), numbered from resourceBase in that
    // order; width x height is one image's size at 96 DPI.
    Picture(HINSTANCE instance, int resourceBase, const std::vector<int>& dpis, int width,
            int height, int count, int dpi);

    explicit operator bool() const { return image_ && mask_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void Draw(HDC dc, int index, int x, int y) const;

private:
    UniqueBitmap image_, mask_;
    int width_ = 0, height_ = 0;
};

// TPanel: a sunken client edge with a one-pixel raised bevel inside, no caption, no focus. It hands
// its children's notifications (commands, notifications, owner drawing, colours) to the window
// that dispatches them.
class Panel {
public:
    Panel(HINSTANCE instance, HWND parent, int id, const RECT& rect, COLORREF background,
          HWND dispatcher, const ErrorReport& report);
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    HWND Handle() const { return hwnd_; }
    HBRUSH Brush() const { return brush_.get(); }
    COLORREF Background() const { return background_; }
    template <typename Object> friend LRESULT CALLBACK ObjectProcedure(HWND, UINT, WPARAM, LPARAM);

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
    SpeedButton(HINSTANCE instance, HWND parent, int id, const RECT& rect,
                const std::wstring& caption, HCURSOR cursor, HFONT font, COLORREF textColor,
                const ErrorReport& report);
    SpeedButton(const SpeedButton&) = delete;
    SpeedButton& operator=(const SpeedButton&) = delete;

    HWND Handle() const { return hwnd_; }
    void SetPicture(Picture picture);
    template <typename Object> friend LRESULT CALLBACK ObjectProcedure(HWND, UINT, WPARAM, LPARAM);

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint(HDC dc) const;
    void SetLook(bool hot, bool pressed);
    void Click();

    HWND hwnd_ = nullptr;
    HCURSOR cursor_;
    COLORREF textColor_;
    HFONT font_;
    Picture picture_;
    bool hot_ = false, pressed_ = false, tracking_ = false;
    const ErrorReport& report_;
};

// The hint of one control (THintWindow): once the mouse pointer rests on the control for the
// system's hover time, a small window with the text shows under the pointer, above every other
// window and never active. It goes when the pointer leaves the control, when a mouse button or a
// key is pressed on it, or after a few seconds, and comes back only after the pointer has left
// the control and returned. The hint window is made the first time it shows.
class Hint {
public:
    Hint(HINSTANCE instance, HWND owner, std::wstring text, const ErrorReport& report);
    Hint(const Hint&) = delete;
    Hint& operator=(const Hint&) = delete;
    ~Hint();

    // Each message of the control the hint is on, before the control handles it.
    void OnToolMessage(HWND tool, UINT message);
    // The hint window, null until the hint has first shown.
    HWND Handle() const { return hwnd_; }
    template <typename Object> friend LRESULT CALLBACK ObjectProcedure(HWND, UINT, WPARAM, LPARAM);

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Track(HWND tool);
    void Show();
    // Hides the hint; until the pointer leaves the control it shows no more.
    void Dismiss();

    HINSTANCE instance_;
    HWND owner_;
    std::wstring text_;
    const ErrorReport& report_;
    HWND hwnd_ = nullptr;
    UniqueFont font_;
    bool dismissed_ = false;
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
// over it (null: the class's own), makes a double click two clicks, and hands its messages to its
// hint, if it has one.
void WatchControl(HWND control, FocusListener& listener, HCURSOR cursor, Hint* hint = nullptr);

// A window's text, through WM_GETTEXT.
std::wstring WindowText(HWND window);

// The extent of a text in a font, on the screen.
SIZE TextExtent(HFONT font, const std::wstring& text);

// A label's height: 13 pixels at 96 DPI.
int LabelHeight(int dpi);

// Sizes a label to its text: the text's extent in the label's font wide, LabelHeight high.
void FitToText(HWND label, int dpi);

// Room a check box needs left of its caption (the box and the gap), at 96 DPI.
constexpr int kCheckBoxTextOffset = 20;

// Widens a check box's rectangle to the left, its right edge kept, when its caption does not fit
// in the font: the space to its right belongs to the save-and-exit button, and a cut caption
// cannot be read.
void WidenCheckBoxLeftward(RECT& rect, HFONT font, const std::wstring& caption, int dpi);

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
