// Pixels per inch: making the process aware of them, reading a window's, scaling the 96-DPI
// layout. Every call that is newer than Windows 7 is looked up at run time.
#pragma once

#include <windows.h>

namespace win32 {

enum class DpiAwareness {
    PerMonitor, // per-monitor (v2) where the system has it: the window rescales itself when moved
    System,     // the system's DPI for every window: for a window that never rescales itself
};

// The awareness asked for where the system has it, else system awareness. Call before the first
// window is created. For programs whose manifest declares none (Backup.exe, the tests' own): a
// declaration in the manifest overrides this call.
void EnableDpiAwareness(DpiAwareness awareness = DpiAwareness::PerMonitor);

// The DPI of a window (its monitor's under per-monitor awareness), else the system's.
int WindowDpi(HWND window);
int SystemDpi();

// The DPI at which a pixel is a pixel (100 %), which lengths are scaled from.
constexpr int kBaseDpi = USER_DEFAULT_SCREEN_DPI;

// A length at kBaseDpi at another DPI, rounded as MulDiv rounds.
inline int Scale(int length, int dpi) {
    return MulDiv(length, dpi, kBaseDpi);
}

// The window size that gives a client area of the given size at a DPI.
SIZE WindowSizeForClient(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, int dpi);

} // namespace win32
