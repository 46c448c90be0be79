// The hint of one control (THintWindow): a small text window under the resting mouse pointer.
#pragma once

#include <windows.h>

#include <string>

#include "win32/Handles.h"
#include "win32/WindowBase.h"

namespace ui {

inline constexpr const wchar_t* kHintClass = L"THintWindow";

// Once the mouse pointer rests on the control for the system's hover time, the text shows under
// the pointer, above every other window and never active. It goes when the pointer leaves the
// control, when a mouse button or a key is pressed on it, or after a few seconds, and comes back
// only after the pointer has left the control and returned. The hint window is made the first
// time it shows; Handle() is null until then.
class Hint : public win32::WindowBase<Hint> {
public:
    static void Register(HINSTANCE instance);

    Hint(HINSTANCE instance, HWND owner, std::wstring text, const win32::ErrorReport& report);
    ~Hint();

    // Each message of the control the hint is on, before the control handles it.
    void OnToolMessage(HWND tool, UINT message);

private:
    friend class WindowBase<Hint>;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Track(HWND tool);
    void Show();
    // Hides the hint; until the pointer leaves the control it shows no more.
    void Dismiss();

    HINSTANCE instance_;
    HWND owner_;
    std::wstring text_;
    win32::UniqueFont font_;
    bool dismissed_ = false;
};

} // namespace ui
