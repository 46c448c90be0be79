// What the Wine tests of the Win32 services share: bounded waits, finding and reading windows,
// real key presses, files as bytes, and a helper thread that drives a modal window.
#pragma once

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "win/HostPath.h"

namespace wintest {

// Polls a condition until it holds or the time is up; pumps this thread's messages meanwhile so
// that windows of this thread keep answering.
template <class Condition> bool WaitUntil(Condition condition, DWORD milliseconds = 10000) {
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    for (;;) {
        if (condition())
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

inline std::wstring WindowText(HWND window) {
    wchar_t text[4096] = L"";
    GetWindowTextW(window, text, 4096);
    return text;
}

inline std::wstring ClassOf(HWND window) {
    wchar_t name[256] = L"";
    GetClassNameW(window, name, 256);
    return name;
}

inline DWORD ProcessOf(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process;
}

// The visible top-level windows of every process.
inline std::vector<HWND> VisibleTopWindows() {
    std::vector<HWND> windows;
    EnumWindows(
        [](HWND window, LPARAM data) {
            if (IsWindowVisible(window))
                reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// A visible top-level window of this process with the class (and caption, when given).
inline HWND FindOwnWindow(const std::wstring& className, const wchar_t* caption = nullptr) {
    for (HWND window : VisibleTopWindows())
        if (ProcessOf(window) == GetCurrentProcessId() && ClassOf(window) == className &&
            (!caption || WindowText(window) == caption))
            return window;
    return nullptr;
}

inline std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> children;
    EnumChildWindows(
        parent,
        [](HWND window, LPARAM data) {
            reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    return children;
}

// A key pressed and released through the system's input queue, as a user types it.
inline void PressKey(WORD key) {
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_KEYBOARD;
    input[0].ki.wVk = input[1].ki.wVk = key;
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof(INPUT));
}

inline bool IsCentredIn(const RECT& window, const RECT& area, int tolerance = 2) {
    const int dx = (window.left + window.right) - (area.left + area.right);
    const int dy = (window.top + window.bottom) - (area.top + area.bottom);
    return dx >= -2 * tolerance && dx <= 2 * tolerance && dy >= -2 * tolerance &&
           dy <= 2 * tolerance;
}

inline std::string ReadBytes(const std::wstring& path) {
    std::ifstream file(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline std::wstring FromUtf8(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(),
                                                        static_cast<int>(text.size()), wide.data(),
                                                        static_cast<int>(wide.size()))));
    return wide;
}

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

// A plain top-level window of this thread, shown and made active.
class TopWindow {
public:
    explicit TopWindow(const wchar_t* caption, int x = 100, int y = 100) {
        static const ATOM atom = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = DefWindowProcW;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"BackupTestWindow";
            windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            return RegisterClassW(&windowClass);
        }();
        (void)atom;
        window_ = CreateWindowExW(0, L"BackupTestWindow", caption, WS_OVERLAPPEDWINDOW, x, y, 400,
                                  300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ShowWindow(window_, SW_SHOW);
        UpdateWindow(window_);
    }
    ~TopWindow() { DestroyWindow(window_); }
    TopWindow(const TopWindow&) = delete;
    TopWindow& operator=(const TopWindow&) = delete;
    HWND Get() const { return window_; }
    bool Activate() const {
        SetForegroundWindow(window_);
        SetActiveWindow(window_);
        return WaitUntil([this] { return GetActiveWindow() == window_; }, 5000);
    }

private:
    HWND window_ = nullptr;
};

} // namespace wintest
