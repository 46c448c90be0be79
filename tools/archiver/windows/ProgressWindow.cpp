// The progress and outcome window, laid out at 96 DPI and scaled to the window's DPI; its keys,
// its focus, and what assistive tools learn of it.
#include "windows/ProgressWindow.h"

#include "win32/Accessible.h"
#include "win32/Dpi.h"
#include "win32/Font.h"

#include <commctrl.h>
#include <tlhelp32.h>

#include <algorithm>

namespace archiver {

namespace {

const wchar_t* const ClassName = L"BackupArchiverProgress";
constexpr UINT_PTR RefreshTimer = 1, CloseTimer = 2;
constexpr DWORD Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
// The 96-DPI layout, in client pixels.
constexpr int Width = 464, Height = 120, ListHeight = 150;

// The process that started this one, 0 when it cannot be told.
DWORD ParentProcess() {
    const DWORD self = GetCurrentProcessId();
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD parent = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !parent;
         more = Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID == self)
            parent = entry.th32ParentProcessID;
    CloseHandle(snapshot);
    return parent;
}

// Whether the window may take the keyboard when it shows: when the user is in the program that
// started the run (its button was pressed there, or it has just started and runs its backup), or
// in no program. A run started while the user types in another program must not take the keys
// from it: the window shows, and gets them when the user activates it.
bool MayTakeKeyboard() {
    HWND foreground = GetForegroundWindow();
    if (!foreground)
        return true;
    DWORD owner = 0;
    GetWindowThreadProcessId(foreground, &owner);
    return owner == GetCurrentProcessId() || owner == ParentProcess();
}

// A control that assistive tools should know by a name (and role) of its own rather than by the
// standard object's guess: the bar, which Windows would name after the file label before it, and
// the list, which it would name after the free space. The original procedure and the traits live
// in the control's GWLP_USERDATA until it goes.
struct Named {
    WNDPROC original;
    win32::AccessibleTraits traits;
};

LRESULT CALLBACK NamedProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* named = reinterpret_cast<Named*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!named)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    const WNDPROC original = named->original;
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        delete named;
    } else if (message == WM_GETOBJECT) {
        LRESULT object = 0;
        try { // nothing thrown may reach the system's caller
            object = win32::AnswerGetObject(hwnd, wParam, lParam, named->traits);
        } catch (...) {
        }
        if (object)
            return object;
    }
    return CallWindowProcW(original, hwnd, message, wParam, lParam);
}

void NameControl(HWND control, long role, const wchar_t* name) {
    if (!control)
        return;
    auto* named = new Named{nullptr, {}};
    named->traits.role = role;
    named->traits.name = name;
    SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(named));
    named->original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NamedProcedure)));
}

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

bool ProgressWindow::Create(UINT outcomeMs) {
    outcomeMs_ = outcomeMs;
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
    // Shown without activation, it gets the focus on Cancelar when the user activates it.
    ShowWindow(hwnd_, MayTakeKeyboard() ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE);
    UpdateWindow(hwnd_);
    return true;
}

void ProgressWindow::Dispatch(MSG& message) {
    if (hwnd_ && IsDialogMessageW(hwnd_, &message))
        return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

void ProgressWindow::FocusControl() {
    if (hwnd_ && GetActiveWindow() == hwnd_ && focus_ && GetFocus() != focus_)
        SetFocus(focus_);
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
    bar_ = Child(PROGRESS_CLASSW, nullptr, PBS_SMOOTH, 12, 58, 440, 18, IdBar);
    NameControl(bar_, ROLE_SYSTEM_PROGRESSBAR, shown::ProgressName);
    bytes_ = Child(L"STATIC", L"", SS_NOPREFIX, 12, 86, 330, 18, IdBytes);
    // The one button is the default one, which Enter presses as Space does.
    cancel_ = Child(L"BUTTON", shown::Cancel, WS_TABSTOP | BS_DEFPUSHBUTTON, 362, 82, 90, 26,
                    IdCancel);
    focus_ = cancel_;
    // The focused button shows its focus from the start, whether the window came up by a click
    // or by a key: a keyboard user must see where the keys go.
    SendMessageW(hwnd_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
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
    if (progress_.cancel)
        return;
    progress_.cancel = true;
    // The keys stay with the window (Esc, Alt+F4) while the button can no longer be pressed.
    focus_ = nullptr;
    if (GetFocus() == cancel_)
        SetFocus(hwnd_);
    EnableWindow(cancel_, FALSE);
    SetWindowTextW(bytes_, shown::Cancelling);
    win32::AnnounceTextChange(bytes_); // said once, though the focus is not there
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
    // A cancel asked too late to stop the run leaves an archive made: Fechar can still be pressed.
    EnableWindow(cancel_, TRUE);
    focus_ = cancel_;
    FocusControl();
    if (r.freeKnown) {
        // The label gives the right half of its row to the free space.
        SetWindowPos(label_, nullptr, 0, 0, Scale(210), Scale(18),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Child(L"STATIC", FreeSpaceText(r).c_str(), SS_RIGHT | SS_NOPREFIX, 232, 12, 220, 18,
              IdFreeSpace);
    }
    std::wstring notes = NotesText(r) + DeletedText(r);
    if (notes.empty()) {
        SetTimer(hwnd_, CloseTimer, outcomeMs_, nullptr);
    } else {
        // The list stays until the user has read it and closes the window; Tab reaches it, and
        // the arrows scroll it.
        HWND list = Child(L"EDIT", notes.c_str(),
                          WS_TABSTOP | WS_BORDER | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE |
                              ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                          12, 120, Width - 24, ListHeight - 12, IdList);
        NameControl(list, 0, shown::NotesName);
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
        // IDCANCEL: Esc, through the dialog keys. IDOK (Enter with no default) does nothing.
        if (LOWORD(wParam) == IdCancel || LOWORD(wParam) == IDCANCEL)
            AskCancel();
        return 0;
    case DM_GETDEFID:
        // Enter presses the one button, Cancelar or Fechar, while it can be pressed.
        return IsWindowEnabled(cancel_) ? MAKELRESULT(IdCancel, DC_HASDEFID) : 0;
    case WM_ACTIVATE:
        // Activated, the window hands the keys to its button (Cancelar, then Fechar), as a dialog
        // does; minimised activation leaves the focus alone, and while a cancel is under way the
        // window keeps them itself (the default), for Esc and Alt+F4.
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam) && focus_) {
            FocusControl();
            return 0;
        }
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    case WM_SETFOCUS:
        FocusControl();
        return 0;
    case WM_CLOSE:
        // Alt+F4 and the close box: Cancelar while the run goes on, Fechar at the end.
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
