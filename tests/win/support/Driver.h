// What every Wine test shares: bounded waits, finding and reading windows of this process or
// another (as an accessibility tool would), real input, programs started and ended, files, and a
// helper thread that drives a modal window the test's own thread shows.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace wintest {

using Ms = std::chrono::milliseconds;

// Polls `done` every few milliseconds, pumping this thread's messages meanwhile (so that windows
// of this thread keep answering), until it holds or `timeout` has passed; returns its last value.
bool WaitUntil(const std::function<bool()>& done, Ms timeout = Ms(10000));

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

// The visible top-level windows of every process.
std::vector<HWND> VisibleTopWindows();
// A visible top-level window of this process with the class (and caption, when given).
HWND FindOwnWindow(const std::wstring& className, const wchar_t* caption = nullptr);
// Every descendant of a window.
std::vector<HWND> Children(HWND parent);
DWORD ProcessOf(HWND window);

std::wstring ClassOf(HWND window);
// A top-level window's caption as the system keeps it: asks nothing of the busy or idle owner.
std::wstring CaptionOf(HWND window);
// A control's text through WM_GETTEXT, answered by the owner's thread (empty when it does not
// answer within 5 s).
std::wstring TextOf(HWND window);
// A window's text through GetWindowText (up to 4095 characters).
std::wstring WindowText(HWND window);
// WM_SETTEXT, answered by the owner's thread: false when it did not answer within 5 s or refused.
[[nodiscard]] bool SetText(HWND window, const std::wstring& text);
// Until the window's thread answers a message (it reads its messages), at most `timeout`.
bool WaitAnswers(HWND window, Ms timeout);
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

// Real input through SendInput: the system's input queue, as a user clicks and types.
void ClickAt(POINT screen);
void ClickCentre(HWND window);
void KeyPress(WORD virtualKey);

// Whether a window's centre is that of an area, within `tolerance` pixels each way.
bool IsCentredIn(const RECT& window, const RECT& area, int tolerance = 2);

// The colour of one screen pixel, read from the screen DC.
COLORREF ScreenPixel(POINT screen);

// Files.
bool PathExists(const std::wstring& path);
// The names of the files and folders in a folder (not "." and ".."), empty when it is missing.
std::vector<std::wstring> FilesIn(const std::wstring& folder);
// What a backup left in its destination folder: the archiver's history of runs apart.
struct DestinationFiles {
    std::vector<std::wstring> others; // the archive, and anything that should not be there
    bool history = false;             // "Histórico de backups.txt", which each run adds to
};
DestinationFiles FilesInDestination(const std::wstring& folder);
// The file's bytes, empty when it is missing.
std::string ReadBytes(const std::wstring& path);
std::wstring FromUtf8(const std::string& text);
// The file's lines (UTF-8, "\n" or "\r\n" separated), empty when it is missing.
std::vector<std::wstring> ReadUtf8Lines(const std::wstring& path);

// Runs a function on a thread of its own, for driving a modal window that the test's thread
// shows; joined when the scope ends.
class Driver {
public:
    template <class F> explicit Driver(F function) : thread_(function) {}
    ~Driver() {
        if (thread_.joinable())
            thread_.join();
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

private:
    std::thread thread_;
};

// A plain top-level window of this thread, shown; it goes with the object.
class TopWindow {
public:
    explicit TopWindow(const wchar_t* caption, int x = 100, int y = 100);
    ~TopWindow() { DestroyWindow(window_); }
    TopWindow(const TopWindow&) = delete;
    TopWindow& operator=(const TopWindow&) = delete;
    HWND Get() const { return window_; }
    // Makes it the active window; false when it did not become so within five seconds.
    bool Activate() const;

private:
    HWND window_ = nullptr;
};

} // namespace wintest

// The end-to-end suite lives in namespace e2e and calls these unqualified.
namespace e2e {
using namespace wintest;
} // namespace e2e
