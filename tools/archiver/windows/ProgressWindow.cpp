// The progress and outcome window, laid out at 96 DPI and scaled to the window's DPI.
#include "windows/ProgressWindow.h"

#include "win32/Accessible.h"
#include "win32/Dpi.h"
#include "win32/Font.h"

#include <commctrl.h>

#include <algorithm>

namespace archiver {

namespace {

const wchar_t* const ClassName = L"BackupArchiverProgress";
constexpr UINT_PTR RefreshTimer = 1, CloseTimer = 2;
constexpr UINT OutcomeShownMs = 5000;
constexpr DWORD Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
// The 96-DPI layout, in client pixels.
constexpr int Width = 464, Height = 120, ListHeight = 150;

} // namespace

ProgressWindow::ProgressWindow(HINSTANCE instance, Progress& progress, win32::ErrorReport report)
    : WindowBase(std::move(report)), instance_(instance), progress_(progress) {}

ProgressWindow::~ProgressWindow() {
    if (hwnd_)
        DestroyWindow(hwnd_);
}

int ProgressWindow::Scale(int length) const {
    return win32::Scale(length, dpi_);
}

bool ProgressWindow::Create() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    WNDCLASSEXW wc{};
    wc.hInstance = instance_;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = ClassName;
    wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    Register(wc);

    dpi_ = win32::SystemDpi();
    SIZE size = win32::WindowSizeForClient(Scale(Width), Scale(Height), Style, 0, dpi_);
    int x = (GetSystemMetrics(SM_CXSCREEN) - size.cx) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - size.cy) / 2;
    if (!CreateFor(0, ClassName, shown::WindowTitle, Style, x, y, size.cx, size.cy,
                   nullptr, nullptr, instance_))
        return false;
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
    return true;
}

HWND ProgressWindow::Child(const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y,
                           int w, int h, int id) {
    HWND made = CreateWindowExW(
        0, cls, text, WS_CHILD | WS_VISIBLE | style, Scale(x), Scale(y), Scale(w), Scale(h), hwnd_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    if (made && font_)
        SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    return made;
}

void ProgressWindow::SetClientSize(int width, int height) {
    SIZE size = win32::WindowSizeForClient(Scale(width), Scale(height), Style, 0, dpi_);
    SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ProgressWindow::OnCreate() {
    font_ = win32::WindowFont(dpi_);
    label_ = Child(L"STATIC", shown::Adding, 0, 12, 12, 440, 18);
    file_ = Child(L"STATIC", L"", SS_PATHELLIPSIS | SS_NOPREFIX, 12, 32, 440, 18);
    bar_ = Child(PROGRESS_CLASSW, nullptr, PBS_SMOOTH, 12, 58, 440, 18);
    bytes_ = Child(L"STATIC", L"", 0, 12, 86, 330, 18);
    cancel_ = Child(L"BUTTON", shown::Cancel, WS_TABSTOP | BS_PUSHBUTTON, 362, 82, 90, 26, IdCancel);
    SendMessageW(bar_, PBM_SETRANGE32, 0, 1000);
    SetTimer(hwnd_, RefreshTimer, 100, nullptr);
    Refresh();
}

void ProgressWindow::Refresh() {
    Progress& p = progress_;
    if (p.cancel || finished_)
        return;
    std::uint64_t total = p.totalBytes, done = p.bytesDone;
    std::wstring bytes;
    std::wstring file;
    if (p.waiting) {
        file = shown::Waiting;
    } else if (p.checking) {
        file = shown::Checking;
    } else if (p.listing) {
        file = shown::Listing;
        bytes = ListedText(p.filesListed.load(), total);
    } else {
        file = p.Current();
        bytes = PackedText(done, total);
        int permille =
            total ? static_cast<int>(std::min<std::uint64_t>(done, total) * 1000 / total) : 1000;
        SendMessageW(bar_, PBM_SETPOS, permille, 0);
    }
    if (file != shownFile_) {
        SetWindowTextW(file_, file.c_str());
        shownFile_ = file;
    }
    SetWindowTextW(bytes_, bytes.c_str());
}

void ProgressWindow::AskCancel() {
    if (finished_) {
        DestroyWindow(hwnd_);
        return;
    }
    progress_.cancel = true;
    EnableWindow(cancel_, FALSE);
    SetWindowTextW(bytes_, shown::Cancelling);
}

void ProgressWindow::ShowOutcome(const RunResult& r) {
    finished_ = true;
    KillTimer(hwnd_, RefreshTimer);
    SetWindowTextW(hwnd_, OutcomeCaption(r).c_str());
    SetWindowTextW(label_, OutcomeLabel(r).c_str());
    SetWindowTextW(file_, r.archivePath.c_str());
    SendMessageW(bar_, PBM_SETPOS, 1000, 0);
    ShowWindow(bytes_, SW_HIDE);
    SetWindowTextW(cancel_, shown::Close);
    if (r.freeKnown) {
        // The label gives the right half of its row to the free space.
        SetWindowPos(label_, nullptr, 0, 0, Scale(210), Scale(18),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Child(L"STATIC", FreeSpaceText(r).c_str(), SS_RIGHT | SS_NOPREFIX, 232, 12, 220, 18,
              IdFreeSpace);
    }
    std::wstring notes = NotesText(r) + DeletedText(r);
    if (notes.empty()) {
        SetTimer(hwnd_, CloseTimer, OutcomeShownMs, nullptr);
    } else {
        // The list stays until the user has read it and closes the window.
        Child(L"EDIT", notes.c_str(),
              WS_BORDER | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL |
                  ES_AUTOHSCROLL,
              12, 120, Width - 24, ListHeight - 12, IdList);
        SetClientSize(Width, Height + ListHeight);
    }
    // Made last: a reader of the window knows by it that the outcome is complete.
    HWND summary =
        Child(L"STATIC", OutcomeSummary(r).c_str(), SS_NOPREFIX, 12, 86, 330, 30, IdSummary);
    win32::AnnounceTextChange(summary); // a screen reader speaks it without the focus there
}

LRESULT ProgressWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        OnCreate();
        return 0;
    case WM_TIMER:
        if (wParam == CloseTimer)
            DestroyWindow(hwnd_);
        else
            Refresh();
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == IdCancel)
            AskCancel();
        return 0;
    case WM_CLOSE:
        AskCancel();
        return 0;
    case WM_ARCHIVER_DONE: {
        const auto* result = reinterpret_cast<const RunResult*>(lParam);
        if (result && result->Made())
            ShowOutcome(*result);
        else
            DestroyWindow(hwnd_);
        return 0;
    }
    case WM_DESTROY:
        KillTimer(hwnd_, RefreshTimer);
        KillTimer(hwnd_, CloseTimer);
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
}

} // namespace archiver
