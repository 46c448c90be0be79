// The archiver's window: while the archive is made, the file being added, bytes done of the total
// and a bar; at the end, the outcome. Closing it or pressing Cancelar asks the run to stop.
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

class ProgressWindow : public win32::WindowBase<ProgressWindow> {
public:
    ProgressWindow(HINSTANCE instance, Progress& progress, win32::ErrorReport report);
    ~ProgressWindow();

    // Creates and shows the window; false if it could not be made. On WM_ARCHIVER_DONE it shows
    // the outcome of a run that made an archive: for a few seconds, or until closed when files
    // were left out or changed or old backups were deleted; after a run that made none it goes
    // at once. When it is destroyed, the message loop is told to end.
    bool Create();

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

    HINSTANCE instance_;
    Progress& progress_;
    int dpi_ = 96;
    HWND label_ = nullptr;
    HWND file_ = nullptr;
    HWND bytes_ = nullptr;
    HWND bar_ = nullptr;
    HWND cancel_ = nullptr;
    win32::UniqueFont font_;
    std::wstring shownFile_;
    bool finished_ = false;
};

} // namespace archiver
