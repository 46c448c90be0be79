// What every Wine test shares: waits, processes, windows and their texts, input, the tree of
// another process, files, the helper thread's window.
#include "Driver.h"

#include <cstddef>
#include <fstream>
#include <iterator>

namespace wintest {

namespace {

// Limit for one message, not for a whole helper. TextOf sends two, so a program that never answers
// can hold it for 10 s.
constexpr UINT kSendTimeoutMs = 5000;

// Bounded by time alone, not by SMTO_ABORTIFHUNG: Wine counts a thread that has not asked for
// messages for 5 s as hung, and a program still starting under load is such a thread for a
// moment; the message then failed at once, though the program would have answered it.
bool SendWithTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // The answer goes into a variable of its own, so `result` keeps its old value when the send
    // fails or times out.
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, kSendTimeoutMs, &answer))
        return false;
    result = static_cast<LRESULT>(answer);
    return true;
}

// Here 0 means either a real answer of 0 or no answer. SetText and WaitAnswers must tell the two
// apart, so they use the overload above.
LRESULT SendWithTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    return SendWithTimeout(window, message, wParam, lParam, result) ? result : 0;
}

// Empties the calling thread's queue without waiting. The test's own windows live on this
// mechanism: without it they would neither paint nor answer while a test waits.
void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

} // namespace

std::wstring FromUtf8(const std::string& text) {
    if (text.empty())
        return {};
    // The first call only measures. The size is passed explicitly, so no terminator is counted:
    // the two bytes C3 B3 give one character. Empty text has returned already, because the
    // conversion treats a length of 0 as an error.
    const int chars =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(chars), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), chars);
    return wide;
}

// The condition is tested before the clock, so it runs at least once even with a timeout of zero.
// The clock is read only between tests; a condition that blocks, such as one sending a message,
// can overrun the timeout.
bool WaitUntil(const std::function<bool()>& done, Ms timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done())
            return true;
        // One last test, since the condition may have come true after the one above, during a slow
        // pass or a busy machine.
        if (std::chrono::steady_clock::now() >= end)
            return done();
        PumpMessages();
        // Sleeps until a message arrives or 10 ms pass, so a condition that no message announces
        // is still polled.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// --- Process ---

std::optional<Process> Process::Start(const std::wstring& exe, WORD showCommand) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Without this flag the new process would ignore wShowWindow.
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = showCommand;
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into the command line, so it needs a buffer of its own. The quotes
    // keep a path with spaces together as the first argument.
    std::wstring commandLine = L"\"" + exe + L"\"";
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info))
        return std::nullopt;
    CloseHandle(info.hThread);
    // The last argument marks the process as owned: End, and with it the destructor, terminates it
    // if it still runs.
    return Process(info.hProcess, info.dwProcessId, info.dwThreadId, true);
}

std::optional<Process> Process::Open(DWORD id) {
    // Enough rights to wait for the process but not to terminate it. It is opened as not owned, so
    // End leaves it running, and its thread id is given as 0.
    HANDLE handle = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (!handle)
        return std::nullopt;
    return Process(handle, id, 0, false);
}

Process::Process(Process&& other) noexcept
    : handle_(other.handle_), id_(other.id_), thread_(other.thread_), owned_(other.owned_) {
    // With no handle left, the moved-from object counts as not running, and its destructor neither
    // ends the process nor closes the handle now held here.
    other.handle_ = nullptr;
}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        // The process held until now is ended first, while its handle is still there; afterwards
        // nothing could reach it.
        End();
        if (handle_)
            CloseHandle(handle_);
        handle_ = other.handle_;
        id_ = other.id_;
        thread_ = other.thread_;
        owned_ = other.owned_;
        other.handle_ = nullptr;
    }
    return *this;
}

Process::~Process() {
    End();
    if (handle_)
        CloseHandle(handle_);
}

bool Process::Running() const {
    // A process handle becomes signalled when the process ends, so a wait of zero that times out
    // means it still runs.
    return handle_ && WaitForSingleObject(handle_, 0) == WAIT_TIMEOUT;
}

bool Process::WaitForExit(Ms timeout) const {
    // Waits through WaitUntil rather than on the handle alone, so this thread goes on answering
    // messages that the ending program may send to its windows.
    return WaitUntil([this] { return !Running(); }, timeout);
}

void Process::End() {
    if (owned_ && Running()) {
        TerminateProcess(handle_, 99);
        // TerminateProcess only starts the ending. The wait, at most 10 s, lets the caller then
        // touch files the program had in use.
        WaitForSingleObject(handle_, 10000);
    }
}

// --- Windows ---

std::vector<HWND> VisibleTopWindows() {
    std::vector<HWND> windows;
    // The callback has to be a plain function, so the lambda captures nothing and gets the vector
    // through the LPARAM. Returning TRUE keeps the enumeration going.
    EnumWindows(
        [](HWND window, LPARAM data) {
            if (IsWindowVisible(window))
                reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

HWND FindOwnWindow(const std::wstring& className, const wchar_t* caption) {
    // The process is compared first, so the caption is only asked of this process's windows. A
    // null caption accepts any.
    for (HWND window : VisibleTopWindows())
        if (ProcessOf(window) == GetCurrentProcessId() && ClassOf(window) == className &&
            (!caption || WindowText(window) == caption))
            return window;
    return nullptr;
}

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> children;
    // Goes through all descendants, not only the direct children.
    EnumChildWindows(
        parent,
        [](HWND window, LPARAM data) {
            reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    return children;
}

DWORD ProcessOf(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process;
}

std::wstring WindowText(HWND window) {
    // For a window of another process this gives the caption but not the text of a control; TextOf
    // gets that. Text beyond 4095 characters is cut.
    wchar_t text[4096] = L"";
    GetWindowTextW(window, text, 4096);
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = L"";
    GetClassNameW(window, name, 256);
    return name;
}

std::wstring CaptionOf(HWND window) {
    wchar_t text[512] = L"";
    // Reads the stored caption without sending a message, so FindTopWindow cannot get stuck on a
    // program that is busy starting.
    InternalGetWindowText(window, text, 512);
    return text;
}

std::wstring TextOf(HWND window) {
    const LRESULT length = SendWithTimeout(window, WM_GETTEXTLENGTH, 0, 0);
    // One more than the length, for the terminator: "Sim" has length 3, takes a buffer of 4 and is
    // cut back to the 3 characters copied. If the window does not answer, both results are 0 and
    // the text is empty.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT got =
        SendWithTimeout(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(got));
    return text;
}

bool SetText(HWND window, const std::wstring& text) {
    LRESULT taken = FALSE;
    return SendWithTimeout(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), taken) &&
           taken;
}

bool WaitAnswers(HWND window, Ms timeout) {
    LRESULT ignored = 0;
    // WM_NULL asks for nothing, so any answer shows that the window's thread is handling messages
    // again.
    return WaitUntil([&] { return SendWithTimeout(window, WM_NULL, 0, 0, ignored); }, timeout);
}

void Press(HWND button) {
    // Posted, not sent: a click may open a modal dialog, and a sent message would not return until
    // that dialog closed.
    PostMessageW(button, BM_CLICK, 0, 0);
}

bool IsChecked(HWND checkBox) {
    // A check box that does not answer in time reads as not checked.
    return SendWithTimeout(checkBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    // GetFocus knows only the calling thread's focus; this asks the thread that owns the window,
    // in whichever process.
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info))
        return nullptr;
    return info.hwndFocus;
}

std::vector<HWND> TopWindows(DWORD pid, const std::wstring& className) {
    struct Query {
        DWORD pid;
        const std::wstring* className;
        std::vector<HWND> found;
    } query{pid, &className, {}};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto& q = *reinterpret_cast<Query*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            // A pid of 0 accepts every process and an empty class name every class. Hidden windows
            // are included; callers that mind test visibility themselves.
            if ((q.pid == 0 || owner == q.pid) &&
                (q.className->empty() || ClassOf(window) == *q.className))
                q.found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&query));
    return query.found;
}

HWND FindTopWindow(DWORD pid, const std::wstring& className, const std::wstring& caption) {
    for (HWND window : TopWindows(pid, className))
        if (IsWindowVisible(window) && CaptionOf(window) == caption)
            return window;
    return nullptr;
}

HWND FindControl(HWND root, int id) {
    // Depth first: a child, then everything inside it, then its next sibling. GetDlgItem sees
    // direct children only and would miss controls on a page nested in a wizard. If an id occurs
    // twice, the first in this order wins.
    for (HWND child = GetWindow(root, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(child) == id)
            return child;
        if (HWND inner = FindControl(child, id))
            return inner;
    }
    return nullptr;
}

std::optional<MessageDialog> FindMessageDialog(DWORD pid) {
    for (HWND window : TopWindows(pid, L"#32770")) {
        if (!IsWindowVisible(window))
            continue;
        // Class #32770 is shared by all standard dialogs; one without a control of this id is not
        // taken for a message dialog, and the search goes on.
        HWND text = GetDlgItem(window, 0xFFFF);
        if (!text)
            continue;
        MessageDialog dialog{window, TextOf(window), TextOf(text), {}};
        for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (ClassOf(child) == L"Button" && IsWindowVisible(child))
                dialog.buttons.push_back(TextOf(child));
        return dialog;
    }
    return std::nullopt;
}

std::optional<MessageDialog> WaitMessageDialog(DWORD pid, Ms timeout) {
    std::optional<MessageDialog> dialog;
    // Each try overwrites `dialog`, so after a timeout it holds the last try's result, which is
    // nothing.
    WaitUntil([&] { return (dialog = FindMessageDialog(pid)).has_value(); }, timeout);
    return dialog;
}

bool PressAndWaitGone(HWND dialog, int id, Ms timeout) {
    HWND button = GetDlgItem(dialog, id);
    if (!button)
        return false;
    Press(button);
    // A dialog counts as gone when it is destroyed or merely hidden, since some programs keep the
    // window for later.
    return WaitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, timeout);
}

// --- Tree of another process ---

namespace {
// The item and its text buffer in one block, so that one write and one read carry both across. The
// layout is this process's, so the other process must have the same pointer size.
struct TreeBlock {
    TVITEMW item;
    wchar_t text[MAX_PATH];
};
} // namespace

RemoteTree::RemoteTree(DWORD pid, HWND tree) : tree_(tree) {
    // If either step fails, `remote_` stays null and ItemText returns empty text.
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (process_)
        remote_ = VirtualAllocEx(process_, nullptr, sizeof(TreeBlock), MEM_COMMIT | MEM_RESERVE,
                                 PAGE_READWRITE);
}

RemoteTree::~RemoteTree() {
    // Freed before the process handle is closed, since freeing needs that handle. MEM_RELEASE
    // requires a size of 0.
    if (remote_)
        VirtualFreeEx(process_, remote_, 0, MEM_RELEASE);
    if (process_)
        CloseHandle(process_);
}

std::wstring RemoteTree::ItemText(HTREEITEM item) const {
    if (!remote_)
        return {};
    TreeBlock block{};
    block.item.mask = TVIF_TEXT | TVIF_HANDLE;
    block.item.hItem = item;
    // The tree writes the text in its own process, so this must be an address there: the remote
    // block's start plus the offset of `text`, not the address of the local `block.text`.
    block.item.pszText =
        reinterpret_cast<wchar_t*>(static_cast<char*>(remote_) + offsetof(TreeBlock, text));
    block.item.cchTextMax = MAX_PATH;
    // Windows does not carry tree view structures between processes as it does the text of
    // WM_GETTEXT, so the request is copied over, filled in by the tree and copied back.
    if (!WriteProcessMemory(process_, remote_, &block, sizeof block, nullptr))
        return {};
    if (!SendWithTimeout(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote_)))
        return {};
    if (!ReadProcessMemory(process_, remote_, &block, sizeof block, nullptr))
        return {};
    block.text[MAX_PATH - 1] = L'\0';
    return block.text;
}

// Searches level by level, so a match nearer the root wins. `depth` counts levels: 1 looks at the
// root items only, 2 at their children too, 0 at nothing. Items are passed as handles, so these
// messages need no remote memory.
HTREEITEM RemoteTree::Find(const std::wstring& text, int depth) const {
    std::vector<HTREEITEM> level;
    for (auto item =
             reinterpret_cast<HTREEITEM>(SendWithTimeout(tree_, TVM_GETNEXTITEM, TVGN_ROOT, 0));
         item; item = reinterpret_cast<HTREEITEM>(SendWithTimeout(tree_, TVM_GETNEXTITEM, TVGN_NEXT,
                                                                  reinterpret_cast<LPARAM>(item))))
        level.push_back(item);
    for (int d = 0; d < depth && !level.empty(); ++d) {
        std::vector<HTREEITEM> next;
        for (HTREEITEM item : level) {
            if (ItemText(item) == text)
                return item;
            // The last level is compared but not opened. With depth 2, the roots (d = 0) are
            // expanded as 1 < 2, their children (d = 1) are not.
            if (d + 1 < depth) {
                // Expanded before its children are asked for, because a tree may add them only
                // when the item opens.
                SendWithTimeout(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
                for (auto child = reinterpret_cast<HTREEITEM>(SendWithTimeout(
                         tree_, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
                     child;
                     child = reinterpret_cast<HTREEITEM>(SendWithTimeout(
                         tree_, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child))))
                    next.push_back(child);
            }
        }
        level = std::move(next);
    }
    return nullptr;
}

bool RemoteTree::Select(HTREEITEM item) const {
    return SendWithTimeout(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)) != 0;
}

HTREEITEM RemoteTree::Selected() const {
    return reinterpret_cast<HTREEITEM>(SendWithTimeout(tree_, TVM_GETNEXTITEM, TVGN_CARET, 0));
}

// --- Input ---

void ClickAt(POINT screen) {
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    INPUT inputs[3]{};
    for (INPUT& input : inputs) {
        input.type = INPUT_MOUSE;
        // Absolute mouse positions run over 65536 steps across the primary screen, whatever its
        // size. Adding half the width rounds to the nearest step: x = 512 on a width of 1024 gives
        // 32768.
        input.mi.dx = static_cast<LONG>((screen.x * 65536 + width / 2) / width);
        input.mi.dy = static_cast<LONG>((screen.y * 65536 + height / 2) / height);
    }
    inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    // Press and release repeat the position, so both land on the point even if the pointer moved
    // in between.
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(3, inputs, sizeof(INPUT));
}

void ClickCentre(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    ClickAt({(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
}

void KeyPress(WORD virtualKey) {
    INPUT inputs[2]{};
    inputs[0].type = inputs[1].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = inputs[1].ki.wVk = virtualKey;
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    // The key goes to whichever window has the keyboard focus, so the caller must set that up
    // first.
    SendInput(2, inputs, sizeof(INPUT));
}

bool IsCentredIn(const RECT& window, const RECT& area, int tolerance) {
    // Each sum is twice a centre, which avoids halving odd numbers; hence the doubled tolerance
    // below. A window from 100 to 301 in an area from 0 to 400 gives 401 - 400 = 1, half a pixel
    // off: too much for tolerance 0, fine for 1.
    const int dx = (window.left + window.right) - (area.left + area.right);
    const int dy = (window.top + window.bottom) - (area.top + area.bottom);
    return dx >= -2 * tolerance && dx <= 2 * tolerance && dy >= -2 * tolerance &&
           dy <= 2 * tolerance;
}

COLORREF ScreenPixel(POINT screen) {
    HDC dc = GetDC(nullptr);
    const COLORREF colour = GetPixel(dc, screen.x, screen.y);
    ReleaseDC(nullptr, dc);
    return colour;
}

// --- Files ---

bool PathExists(const std::wstring& path) {
    // True for folders as well as files.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    // A folder that is missing or cannot be read gives an empty list, the same as an empty one.
    // Names of subfolders are listed too.
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

DestinationFiles FilesInDestination(const std::wstring& folder) {
    DestinationFiles files;
    for (std::wstring& name : FilesIn(folder)) {
        if (name == L"Hist\u00f3rico de backups.txt")
            files.history = true;
        else
            files.others.push_back(std::move(name));
    }
    return files;
}

std::string ReadBytes(const std::wstring& path) {
    // Binary mode keeps line ends as they are. A file that cannot be opened reads as empty.
    std::ifstream file(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::wstring> ReadUtf8Lines(const std::wstring& path) {
    // Sharing for writing lets this read a file that a running program still has open to write.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    CloseHandle(file);
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    // Splits the bytes before decoding, which is sound because a UTF-8 sequence of several bytes
    // never contains a line feed. "a\r\nb" gives "a" and "b".
    for (std::size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(FromUtf8(line));
    }
    // Keeps a last line without a line end; after a final line feed nothing is left, so no empty
    // line is added.
    if (start < bytes.size())
        lines.push_back(FromUtf8(bytes.substr(start)));
    return lines;
}

// --- A window of the test's own ---

TopWindow::TopWindow(const wchar_t* caption, int x, int y) {
    // A class name can be registered only once per process, so the static runs this for the first
    // window and later ones reuse the class.
    static const ATOM atom = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"BackupTestWindow";
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        return RegisterClassW(&windowClass);
    }();
    (void)atom;
    // The window belongs to the thread that creates it, and that thread must pump its messages, as
    // WaitUntil does.
    window_ = CreateWindowExW(0, L"BackupTestWindow", caption, WS_OVERLAPPEDWINDOW, x, y, 400, 300,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
}

bool TopWindow::Activate() const {
    SetForegroundWindow(window_);
    SetActiveWindow(window_);
    // GetActiveWindow reports only the calling thread's active window, so this must run on the
    // thread that created it. The system may refuse the foreground; then the result is false after
    // 5 s unless the window is active anyway.
    return WaitUntil([this] { return GetActiveWindow() == window_; }, Ms(5000));
}

} // namespace wintest
