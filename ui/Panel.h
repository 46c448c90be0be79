// TPanel: a sunken client edge with a one-pixel raised bevel inside, no caption, no focus.
#pragma once

#include <windows.h>

#include <string>

#include "win32/Handles.h"
#include "win32/WindowBase.h"

namespace ui {

inline constexpr const wchar_t* kPanelClass = L"TPanel";

// It hands its children's notifications (commands, notifications, owner drawing, colours) to the
// window that dispatches them. To assistive tools it is a grouping, named as given (its label).
class Panel : public win32::WindowBase<Panel> {
public:
    static void Register(HINSTANCE instance);

    Panel(HINSTANCE instance, HWND parent, int id, const RECT& rect, COLORREF background,
          HWND dispatcher, std::wstring accessibleName, const win32::ErrorReport& report);

    HBRUSH Brush() const { return brush_.get(); }
    COLORREF Background() const { return background_; }
    // Repaints it, children too, on another background.
    void SetBackground(COLORREF background);

private:
    friend class WindowBase<Panel>;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    COLORREF background_;
    win32::UniqueBrush brush_;
    HWND dispatcher_;
    std::wstring accessibleName_;
};

} // namespace ui
