// What the program's modal windows share: whom they belong to, and keeping the program's other
// windows out of reach while one is open.
#pragma once

#include <windows.h>

#include <vector>

namespace win32 {

// The window a modal window of ours belongs to: the thread's active window, else the foreground
// window when it is one of this process's; null when the program shows none.
HWND ActiveOwner();

// Disables the visible, enabled top-level windows of the calling thread, but for one left to the
// dialog manager (the owner, which the modal loop disables itself) and plus one given explicitly;
// re-enables exactly the ones it disabled when the scope ends.
class DisabledWindows {
public:
    explicit DisabledWindows(HWND leftToDialog, HWND alsoDisable = nullptr);
    ~DisabledWindows();
    DisabledWindows(const DisabledWindows&) = delete;
    DisabledWindows& operator=(const DisabledWindows&) = delete;

private:
    std::vector<HWND> disabled_;
};

// The error mode for the life of the scope; the previous mode is put back at the end.
class ErrorModeScope {
public:
    explicit ErrorModeScope(UINT mode) : previous_(SetErrorMode(mode)) {}
    ~ErrorModeScope() { SetErrorMode(previous_); }
    ErrorModeScope(const ErrorModeScope&) = delete;
    ErrorModeScope& operator=(const ErrorModeScope&) = delete;

private:
    UINT previous_;
};

} // namespace win32
