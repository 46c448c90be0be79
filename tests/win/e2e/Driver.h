// Drives another program's windows from outside, as an accessibility tool would.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

using Ms = std::chrono::milliseconds;

// Polls `done` every few milliseconds, pumping this thread's messages meanwhile, until it holds
// or `timeout` has passed; returns its last value.
bool WaitUntil(const std::function<bool()>& done, Ms timeout);

// A program started by the test; ended by its handle when the object goes, if still running.
class Process {
public:
    // Starts `exe` with the show command given through STARTUPINFO; empty when it cannot start.
    static std::optional<Process> Start(const std::wstring& exe, WORD showCommand);
    // Opens a process that is not ours to wait on it (e.g. a file browser we asked for).
    static std::optional<Process> Open(DWORD id);

    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    DWORD Id() const { return id_; }
    DWORD MainThreadId() const { return thread_; }
    HANDLE Handle() const { return handle_; }
    bool Running() const;
    bool WaitForExit(Ms timeout) const;
    // Ends the process if it still runs (only processes this object started).
    void End();

private:
    Process(HANDLE handle, DWORD id, DWORD thread, bool owned)
        : handle_(handle), id_(id), thread_(thread), owned_(owned) {}
    HANDLE handle_ = nullptr;
    DWORD id_ = 0;
    DWORD thread_ = 0;
    bool owned_ = false;
};

// Top-level windows of a process (any process when pid is 0), by class ("" for any).
std::vector<HWND> TopWindows(DWORD pid, const std::wstring& className);
// The first visible top-level window of the process with that class and caption, or null.
HWND FindTopWindow(DWORD pid, const std::wstring& className, const std::wstring& caption);
// A descendant window with that control id, searched through all levels, or null.
HWND FindControl(HWND root, int id);

std::wstring ClassOf(HWND window);
// A top-level window's caption as the system keeps it: asks nothing of the busy or idle owner.
std::wstring CaptionOf(HWND window);
// A control's text through WM_GETTEXT, answered by the owner's thread.
std::wstring TextOf(HWND window);
void SetText(HWND window, const std::wstring& text);
// Posts BM_CLICK: a posted click returns at once even when the handler opens a modal box.
void Press(HWND button);
bool IsChecked(HWND checkBox);
// The window that has the keyboard focus in the thread that owns `window`.
HWND FocusOf(HWND window);

// A message box or message dialog: a "#32770" window with its text in Static 0xFFFF.
struct MessageDialog {
    HWND window = nullptr;
    std::wstring caption;
    std::wstring text;
    std::vector<std::wstring> buttons;
};
// The first visible message dialog of the process, or empty.
std::optional<MessageDialog> FindMessageDialog(DWORD pid);
std::optional<MessageDialog> WaitMessageDialog(DWORD pid, Ms timeout);
// Presses the dialog's button `id` and waits until the dialog is gone.
bool PressAndWaitGone(HWND dialog, int id, Ms timeout);

// A SysTreeView32 of another process, read through memory allocated in that process.
class RemoteTree {
public:
    RemoteTree(DWORD pid, HWND tree);
    RemoteTree(const RemoteTree&) = delete;
    RemoteTree& operator=(const RemoteTree&) = delete;
    ~RemoteTree();

    std::wstring ItemText(HTREEITEM item) const;
    // Searches the top levels (expanding each root item) for an item with exactly this text.
    HTREEITEM Find(const std::wstring& text, int depth = 2) const;
    bool Select(HTREEITEM item) const;
    HTREEITEM Selected() const;

private:
    HWND tree_;
    HANDLE process_ = nullptr;
    void* remote_ = nullptr;
};

// Real input through SendInput.
void ClickAt(POINT screen);
void ClickCentre(HWND window);
void KeyPress(WORD virtualKey);

// The colour of one screen pixel, read from the screen DC.
COLORREF ScreenPixel(POINT screen);

// Files.
bool PathExists(const std::wstring& path);
// The file's lines (UTF-8, "\n" or "\r\n" separated), empty when it is missing.
std::vector<std::wstring> ReadUtf8Lines(const std::wstring& path);

} // namespace e2e
