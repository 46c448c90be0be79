// A focusable control of the window, watched through a subclass of its own procedure.
#pragma once

#include <windows.h>

#include "ui/Hint.h"
#include "win32/WindowBase.h"

namespace ui {

// Told when a watched control receives the keyboard focus.
class FocusListener {
public:
    virtual void OnControlFocus(HWND control) noexcept = 0;

protected:
    ~FocusListener() = default;
};

// Subclasses a focusable control: tells the listener when it receives the focus, shows the cursor
// over it (null: the class's own), makes a double click two clicks, hands its messages to its
// hint, if it has one, and gives assistive tools the name, if one is given, in place of its own.
// The subclass procedure is guarded as a window procedure is: what it throws goes to the report.
// The watch ends with the control.
void WatchControl(HWND control, FocusListener& listener, const win32::ErrorReport& report,
                  HCURSOR cursor, Hint* hint = nullptr, const wchar_t* accessibleName = nullptr);

} // namespace ui
