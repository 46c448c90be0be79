// The archiver's window: while the archive is made, the file being added, bytes done of the total
// and a bar; at the end, the outcome. Closing it or pressing Cancelar asks the run to stop. It is
// used from the keyboard as a message box is: Tab, Esc, Enter, Space, Alt+F4.
#pragma once

#include "core/Outcome.h"
#include "core/Progress.h"
#include "win32/Handles.h"
#include "win32/WindowBase.h"

#include <windows.h>

namespace archiver {

// Posted by the archiving thread when the run is over, with the RunResult* in lParam.
constexpr UINT WM_ARCHIVER_DONE = WM_APP + 1;
// Child control ids, for tests that read the window.
constexpr int IdCancel = 100;
constexpr int IdSummary = 101;   // shown only once the archive is made
constexpr int IdList = 102;      // what was left out, changed or deleted, when anything was
constexpr int IdFreeSpace = 103; // the free space left on the destination, at the end
constexpr int IdBytes = 104;     // the bytes done of the total, then "Cancelando..."
constexpr int IdBar = 105;

class ProgressWindow : public win32::WindowBase<ProgressWindow> {
public:
    ProgressWindow(HINSTANCE instance, Progress& progress, win32::ErrorReport report);
    ~ProgressWindow();

    // Creates and shows the window; false if it could not be made. It takes the keyboard only
    // from the program that started the run (the user pressed its button there): shown while the
    // user works in another program, it waits to be activated. On WM_ARCHIVER_DONE it shows the
    // outcome of a run that made an archive: for outcomeMs, or until closed when files were left
    // out or changed or old backups were deleted; after a run that made none it goes at once.
    // When it is destroyed, the message loop is told to end.
    bool Create(UINT outcomeMs);

    // Hands one message of the loop to the window: the dialog keys first (Tab, Esc, Enter, Space
    // on the focused button), everything else translated and dispatched.
    void Dispatch(MSG& message);

private:
    friend class win32::WindowBase<ProgressWindow>;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    int Scale(int length) const;
    HWND Child(const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h,
               int id = 0);
    void SetClientSize(int width, int height);
    void OnCreate();
    void Refresh();
    void AskCancel();
    void ShowOutcome(const RunResult& r);
    void FocusControl();

    HINSTANCE instance_;
    Progress& progress_;
    int dpi_ = 96;
    HWND label_ = nullptr;
    HWND file_ = nullptr;
    HWND bytes_ = nullptr;
    HWND bar_ = nullptr;
    HWND cancel_ = nullptr;
    HWND focus_ = nullptr; // the control that has, or gets on activation, the keyboard focus
    UINT outcomeMs_ = 5000;
    win32::UniqueFont font_;
    std::wstring shownFile_;
    bool finished_ = false;
};

} // namespace archiver
