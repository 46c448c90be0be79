// TSpeedButton: a flat button with a picture above its caption, which never takes the focus.
#pragma once

#include <windows.h>

#include <string>

#include "win32/Picture.h"
#include "win32/WindowBase.h"

namespace ui {

inline constexpr const wchar_t* kSpeedButtonClass = L"TSpeedButton";

// The picture above the caption (its window text), both centred; a raised edge under the mouse, a
// sunken one while pressed. A click, or BM_CLICK, sends BN_CLICKED to its parent.
class SpeedButton : public win32::WindowBase<SpeedButton> {
public:
    static void Register(HINSTANCE instance);

    SpeedButton(HINSTANCE instance, HWND parent, int id, const RECT& rect,
                const std::wstring& caption, HCURSOR cursor, HFONT font, COLORREF textColor,
                const win32::ErrorReport& report);

    void SetPicture(win32::Picture picture);
    void SetCaptionColor(COLORREF color);

private:
    friend class WindowBase<SpeedButton>;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint(HDC dc) const;
    void SetLook(bool hot, bool pressed);
    void Click();

    HCURSOR cursor_;
    COLORREF textColor_;
    HFONT font_;
    win32::Picture picture_;
    bool hot_ = false, pressed_ = false, tracking_ = false;
};

} // namespace ui
