// The small window shown while the archive is made: the file being added, bytes done of the
// total and a bar. Closing it or pressing Cancel asks the run to stop.
#pragma once

#include "Archiver.h"

#include <windows.h>

namespace archiver {

constexpr UINT WM_ARCHIVER_DONE = WM_APP + 1;

// Creates and shows the window; it destroys itself and ends the message loop when it receives
// WM_ARCHIVER_DONE. Returns nullptr if the window could not be made.
HWND createProgressWindow(HINSTANCE instance, Progress& progress);

} // namespace archiver
