// The archiver's window: while the archive is made, the file being added, bytes done of the total
// and a bar; at the end, the outcome. Closing it or pressing Cancelar asks the run to stop.
#pragma once

#include "Archiver.h"

#include <windows.h>

namespace archiver {

// Posted by the archiving thread when the run is over, with the RunResult* in lParam.
constexpr UINT WM_ARCHIVER_DONE = WM_APP + 1;
// Child control ids, for tests that read the window.
constexpr int IdCancel = 100;
constexpr int IdSummary = 101; // shown only once the archive is made
constexpr int IdList = 102;    // what was left out, changed or deleted, when anything was
constexpr int IdFreeSpace = 103; // the free space left on the destination, at the end

// Makes the process DPI-aware (before any window exists); newer calls looked up at run time.
void enableDpiAwareness();

// Creates and shows the window. On WM_ARCHIVER_DONE it shows the outcome of a run that made an
// archive: for a few seconds, or until closed when files were left out or changed; after a run
// that made none it goes at once. The message loop ends when it is destroyed. Returns nullptr if
// the window could not be made.
HWND createProgressWindow(HINSTANCE instance, Progress& progress);

} // namespace archiver
