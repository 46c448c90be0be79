// Test helper: runs archiver command lines inside one Wine sandbox, so that a test pays for the
// sandbox once. Reads a script of tab-separated lines (UTF-8):
//   lock <path>                 hold the file open with no sharing until the script ends
//   run <tag> <command line>    CreateProcess with exactly this command line, stderr to <tag>.err
//   watch <tag> <command line>  like run, and record the process's windows: whether the progress
//                               window was seen, and the text of any message box (<tag>.dialog),
//                               which is then dismissed
//   shell <tag> <file> <params> ShellExecuteEx, as the backup program starts the archiver, and
//                               watch its windows
//   start <tag> <command line>  like watch, but does not wait: the next `cancel` or `kill` acts
//                               on it
//   cancel <tag> <ms> <folder> [<text>]
//                               once the started run's window shows a file being added (or a
//                               text holding <text>), waits <ms> and presses Cancelar, then waits
//                               for the end; the result line carries the milliseconds from the
//                               press until no temporary file is left in <folder>, and until the
//                               exit
//   cancel-reading <tag> <folder>
//                               like cancel, pressed as soon as the window's byte counter shows
//                               some bytes done and not all
//   spawn <tag> <command line>  like run, but does not wait: several may run at once
//   wait <tag>                  waits for a spawned run and records its exit code
//   copy <from> <to>            copies a file (a file inside the sandbox out to the host)
//   write <path> <text>         writes a file (UTF-8; "\n" in <text> becomes CRLF), making its
//                               folder first
//   ls <tag> <folder>           records the names in a folder at this moment
//   times <tag> <path>          records a file's creation, last-access and last-write times as
//                               the system reports them, in FILETIME ticks
//   dpi <n>                     sets the display's DPI for the runs that follow
//   env <name> [<value>]        sets (or, without a value, removes) a variable for the runs
//                               that follow
//   hold <name>                 makes the named event (not set) on which a test build run with
//                               ARCHIVER_TEST_HOLD=<name> waits inside its first large file
//   launcher                    shows a window of this program in the foreground: the program
//                               that starts the runs, as Backup's window is
//   typist                      starts Notepad and waits until its box has the keyboard: another
//                               program the user types in
//   keys <tag> <when> <folder> <hold> <key>...
//                               for the started run, once its window shows <when> ("reading": the
//                               counter under way, the run held; "outcome": the archive made):
//                               records whether it took the foreground, and if not types "abc"
//                               (which should reach the typist) and then gives it the foreground
//                               as a user's click would; records the focused control and whether
//                               its focus is shown; presses the keys (esc, tab, space, enter,
//                               alt+f4) as real input (SendInput). While reading, it waits for
//                               "Cancelando..." and then sets <hold>, so that the run goes on;
//                               at the outcome, for the window to go (closing it when the keys
//                               did not, so that the run ends). Result line: "<code>
//                               <took foreground> <typed> <focus id> <focus shown> <ms to the
//                               answer> <ms from the release to no temporary file> <name changes
//                               of the bytes' text>"; and <tag>.msaa, what an assistive tool reads
//                               of each control before the keys: "<id> <class>: <role> <name>"
// The watched window's outcome (its texts, once it shows the archive made, its client size and
// the process's priority class) goes to <tag>.window, and the window is then closed; at the end
// of that file, "announced: N", the name changes the outcome's text signalled to assistive tools
// (SetWinEventHook).
// Writes "<tag>\t<exit code>[\t<windows seen>]" lines to <out>\results.txt.
//   testrun.exe <script> <out folder>
#include <windows.h>

#include <oleacc.h>
#include <shellapi.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr DWORD TimeoutMs = 60000;

std::wstring widen(const std::string& s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string narrow(const std::wstring& w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
    return s;
}

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    return fields;
}

struct Watch {
    DWORD pid = 0;
    bool sawProgress = false;
    std::wstring dialogText;
    HWND dialog = nullptr;
    HWND progress = nullptr;
    std::wstring outcome; // the window's texts once it shows the archive made
    bool closed = false;
    HWND summary = nullptr; // the outcome's text
    std::vector<HWND> nameChanges;
};

Watch* hooked = nullptr; // the watch whose process the event hook listens to

void CALLBACK onNameChange(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD,
                           DWORD) {
    if (hooked && object == OBJID_CLIENT && child == CHILDID_SELF)
        hooked->nameChanges.push_back(window);
}

// Handles this thread's messages: the event hook's calls come through them.
void pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

BOOL CALLBACK collectAll(HWND child, LPARAM param) {
    wchar_t cls[64];
    GetClassNameW(child, cls, 64);
    // GetWindowText gives only the caption of another process's window, never an edit's text.
    std::wstring text(65536, L'\0');
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(child, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                             SMTO_ABORTIFHUNG, 2000, &length))
        length = 0;
    text.resize(static_cast<size_t>(length));
    auto* out = reinterpret_cast<std::wstring*>(param);
    *out += std::to_wstring(GetDlgCtrlID(child)) + L" " + cls + L": " + text + L"\n";
    return TRUE;
}

BOOL CALLBACK collectText(HWND child, LPARAM param) {
    wchar_t cls[64], text[4096];
    GetClassNameW(child, cls, 64);
    if (lstrcmpiW(cls, L"Static") == 0 && GetWindowTextW(child, text, 4096) > 0) {
        auto* w = reinterpret_cast<Watch*>(param);
        w->dialogText += text;
        w->dialogText += L"\n";
    }
    return TRUE;
}

BOOL CALLBACK findWindows(HWND hwnd, LPARAM param) {
    auto* w = reinterpret_cast<Watch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != w->pid || !IsWindowVisible(hwnd))
        return TRUE;
    wchar_t cls[64];
    GetClassNameW(hwnd, cls, 64);
    if (lstrcmpW(cls, L"BackupArchiverProgress") == 0) {
        w->sawProgress = true;
        w->progress = hwnd;
    }
    if (lstrcmpW(cls, L"#32770") == 0 && !w->dialog) {
        w->dialog = hwnd;
        EnumChildWindows(hwnd, collectText, param);
    }
    return TRUE;
}

DWORD waitFor(HANDLE process, Watch* watch) {
    ULONGLONG start = GetTickCount64();
    for (;;) {
        DWORD r = watch ? MsgWaitForMultipleObjects(1, &process, FALSE, 20, QS_ALLINPUT)
                        : WaitForSingleObject(process, TimeoutMs);
        if (watch)
            pump();
        if (r == WAIT_OBJECT_0)
            break;
        if (GetTickCount64() - start >= TimeoutMs) {
            TerminateProcess(process, 0xDEAD);
            WaitForSingleObject(process, 5000);
            return 0xDEAD; // timed out
        }
        if (watch) {
            EnumWindows(findWindows, reinterpret_cast<LPARAM>(watch));
            if (watch->dialog)
                PostMessageW(watch->dialog, WM_COMMAND, IDOK, 0);
            HWND p = watch->progress;
            if (p && !watch->closed && IsWindow(p) && GetDlgItem(p, 101)) {
                wchar_t caption[256];
                InternalGetWindowText(p, caption, 256);
                RECT client{};
                GetClientRect(p, &client);
                // The process is still running, its outcome on screen: its priority class now
                // is the one it ran with.
                watch->outcome = std::wstring(L"caption: ") + caption + L"\nclient: " +
                                 std::to_wstring(client.right) + L"x" +
                                 std::to_wstring(client.bottom) + L"\npriority class: " +
                                 std::to_wstring(GetPriorityClass(process)) + L"\n";
                EnumChildWindows(p, collectAll, reinterpret_cast<LPARAM>(&watch->outcome));
                watch->summary = GetDlgItem(p, 101);
                PostMessageW(p, WM_CLOSE, 0, 0);
                watch->closed = true;
            }
        }
    }
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return code;
}

struct Started {
    PROCESS_INFORMATION pi{};
    std::string tag;
};

// Starts a command line with its standard output and error going to the file errPath.
bool start(const std::wstring& commandLine, const std::wstring& errPath, Started& started) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE err = CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0,
                             nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = err;
    si.hStdError = err;
    std::wstring mutableLine = commandLine;
    BOOL ok = CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             nullptr, &si, &started.pi);
    CloseHandle(err);
    return ok != 0;
}

DWORD runCommand(const std::wstring& commandLine, const std::wstring& errPath, Watch* watch) {
    Started started;
    if (!start(commandLine, errPath, started))
        return 0xBAD;
    HWINEVENTHOOK hook = nullptr;
    if (watch) {
        watch->pid = started.pi.dwProcessId;
        hooked = watch;
        hook = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr,
                               onNameChange, watch->pid, 0, WINEVENT_OUTOFCONTEXT);
    }
    DWORD code = waitFor(started.pi.hProcess, watch);
    if (watch) {
        // What was signalled before the end arrives as messages to this thread: taken until
        // none has come for a moment (at most 2 s), so that a second signal would be counted.
        const ULONGLONG began = GetTickCount64();
        ULONGLONG lastMessage = began;
        pump();
        while (GetTickCount64() - lastMessage < 150 && GetTickCount64() - began < 2000) {
            if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT) == WAIT_OBJECT_0) {
                pump();
                lastMessage = GetTickCount64();
            }
        }
        UnhookWinEvent(hook);
        hooked = nullptr;
        if (!watch->outcome.empty()) {
            int announced = 0;
            for (HWND changed : watch->nameChanges)
                announced += changed == watch->summary;
            watch->outcome += L"announced: " + std::to_wstring(announced) + L"\n";
        }
    }
    CloseHandle(started.pi.hThread);
    CloseHandle(started.pi.hProcess);
    return code;
}

DWORD runShell(const std::wstring& file, const std::wstring& parameters, Watch* watch) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info) || !info.hProcess)
        return 0xBAD;
    watch->pid = GetProcessId(info.hProcess);
    DWORD code = waitFor(info.hProcess, watch);
    CloseHandle(info.hProcess);
    return code;
}

bool holdsTemporary(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\~*.tmp").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    FindClose(find);
    return true;
}

// Whether a byte counter's "<done> de <total>" shows some bytes done and not all.
bool showsReading(const std::wstring& text) {
    size_t cut = text.find(L" de ");
    if (cut == std::wstring::npos)
        return false;
    std::wstring done = text.substr(0, cut), total = text.substr(cut + 4);
    return done != total && done.find_first_of(L"123456789") != std::wstring::npos;
}

// Presses Cancelar once the run's window has shown a file being added for `delayMs` (or, with
// `reading`, as soon as its counter shows the reading under way); returns
// "<exit code>\t<ms from the press to the exit>\t<the bytes line when pressed>".
std::string cancelStarted(Started& started, DWORD delayMs, const std::wstring& folder,
                          const std::wstring& shows = L" de ", bool reading = false) {
    Watch watch;
    watch.pid = started.pi.dwProcessId;
    ULONGLONG begin = GetTickCount64(), seen = 0;
    std::wstring bytesLine;
    for (;;) {
        if (WaitForSingleObject(started.pi.hProcess, 20) == WAIT_OBJECT_0)
            return "ended-before-cancel";
        if (GetTickCount64() - begin > TimeoutMs) {
            TerminateProcess(started.pi.hProcess, 0xDEAD);
            return "no-window";
        }
        watch.progress = nullptr;
        EnumWindows(findWindows, reinterpret_cast<LPARAM>(&watch));
        if (!watch.progress)
            continue;
        wchar_t text[512] = L"";
        HWND bytes = nullptr;
        // The third static shows "<done> de <total>" once files are being added.
        for (HWND c = GetWindow(watch.progress, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            GetWindowTextW(c, text, 512);
            if (wcsstr(text, shows.c_str()) && (!reading || showsReading(text)))
                bytes = c;
        }
        if (!bytes)
            continue;
        if (!seen)
            seen = GetTickCount64();
        if (GetTickCount64() - seen < delayMs)
            continue;
        GetWindowTextW(bytes, text, 512);
        bytesLine = text;
        break;
    }
    bool hadTemporary = holdsTemporary(folder);
    ULONGLONG pressed = GetTickCount64();
    PostMessageW(GetDlgItem(watch.progress, 100), BM_CLICK, 0, 0);
    while (holdsTemporary(folder) && GetTickCount64() - pressed < TimeoutMs)
        Sleep(10);
    ULONGLONG stopped = GetTickCount64();
    DWORD code = waitFor(started.pi.hProcess, nullptr);
    ULONGLONG ended = GetTickCount64();
    CloseHandle(started.pi.hThread);
    CloseHandle(started.pi.hProcess);
    return std::to_string(code) + "\t" + (hadTemporary ? "" : "no-temporary-") +
           std::to_string(stopped - pressed) + "\t" + std::to_string(ended - pressed) + "\t" +
           narrow(bytesLine);
}

// IID_IAccessible, defined here: MinGW's oleacc import library gives a thunk in its place.
const GUID kIAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// What a screen reader learns of each control of a window of another process through MSAA.
std::wstring accessibleControls(HWND window) {
    std::wstring out;
    for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        wchar_t cls[64];
        GetClassNameW(c, cls, 64);
        out += std::to_wstring(GetDlgCtrlID(c)) + L" " + cls + L": ";
        IAccessible* object = nullptr;
        if (FAILED(AccessibleObjectFromWindow(c, OBJID_CLIENT, kIAccessible,
                                              reinterpret_cast<void**>(&object))) ||
            !object) {
            out += L"(no object)\n";
            continue;
        }
        VARIANT self{};
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        VARIANT role{};
        BSTR name = nullptr;
        out += std::to_wstring(SUCCEEDED(object->get_accRole(self, &role)) && role.vt == VT_I4
                                   ? role.lVal
                                   : -1);
        out += L" ";
        if (SUCCEEDED(object->get_accName(self, &name)) && name)
            out += std::wstring(name, SysStringLen(name));
        SysFreeString(name);
        object->Release();
        out += L"\n";
    }
    return out;
}

// The keys a script names, as real input: each one pressed and let go (Alt held around F4).
bool sendKeys(const std::vector<std::string>& names) {
    std::vector<INPUT> inputs;
    auto key = [&](WORD vk, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    };
    for (const std::string& name : names) {
        if (name == "alt+f4") {
            key(VK_MENU, false);
            key(VK_F4, false);
            key(VK_F4, true);
            key(VK_MENU, true);
            continue;
        }
        WORD vk = name == "esc"     ? VK_ESCAPE
                  : name == "tab"   ? VK_TAB
                  : name == "space" ? VK_SPACE
                  : name == "enter" ? VK_RETURN
                  : name.size() == 1 ? static_cast<WORD>(toupper(name[0]))
                                     : 0;
        if (!vk)
            return false;
        key(vk, false);
        key(vk, true);
    }
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) ==
           inputs.size();
}

// Pumps this thread's messages (its own window's and the event hook's) until `done` holds or
// `ms` have passed; returns whether it held.
template <typename Done> bool pumpUntil(Done done, DWORD ms) {
    ULONGLONG start = GetTickCount64();
    for (;;) {
        pump();
        if (done())
            return true;
        if (GetTickCount64() - start >= ms)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

std::wstring remoteText(HWND window) {
    std::wstring text(4096, L'\0');
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                             SMTO_ABORTIFHUNG, 2000, &length))
        length = 0;
    text.resize(static_cast<size_t>(length));
    return text;
}

HWND focusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus
                                                                              : nullptr;
}

struct Typist {
    PROCESS_INFORMATION pi{};
    HWND window = nullptr;
    HWND box = nullptr;
};
Typist typist;

std::vector<HWND> bytesChanges;
void CALLBACK onBytesChange(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD,
                            DWORD) {
    if (object == OBJID_CLIENT && child == CHILDID_SELF)
        bytesChanges.push_back(window);
}

std::string keysStarted(Started& started, const std::string& when, const std::wstring& folder,
                        const std::wstring& holdName, const std::vector<std::string>& keys,
                        const std::wstring& msaaPath) {
    const bool reading = when == "reading";
    Watch watch;
    watch.pid = started.pi.dwProcessId;
    bytesChanges.clear();
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr,
                                         onBytesChange, watch.pid, 0, WINEVENT_OUTOFCONTEXT);
    auto shows = [&] {
        watch.progress = nullptr;
        EnumWindows(findWindows, reinterpret_cast<LPARAM>(&watch));
        if (!watch.progress)
            return false;
        if (!reading)
            return GetDlgItem(watch.progress, 101) != nullptr;
        wchar_t text[512] = L"";
        GetWindowTextW(GetDlgItem(watch.progress, 104), text, 512);
        return showsReading(text);
    };
    auto release = [&] {
        if (HANDLE hold = OpenEventW(EVENT_MODIFY_STATE, FALSE, holdName.c_str())) {
            SetEvent(hold);
            CloseHandle(hold);
        }
    };
    std::string line;
    if (!pumpUntil(shows, TimeoutMs)) {
        release();
        line = "no-window";
    } else {
        HWND window = watch.progress;
        const bool tookForeground = GetForegroundWindow() == window;
        std::string typed = "-";
        if (!tookForeground) {
            // The user goes on typing in the program in front, then clicks the window.
            sendKeys({"a", "b", "c"});
            if (typist.box) {
                pumpUntil([&] { return remoteText(typist.box).find(L"abc") != std::wstring::npos; },
                          5000);
                typed = narrow(remoteText(typist.box));
            }
            SetForegroundWindow(window);
            pumpUntil([&] { return GetForegroundWindow() == window; }, 5000);
        }
        // The window hands the keys to its button when activated.
        pumpUntil([&] { return IsChild(window, focusOf(window)) != FALSE; }, 5000);
        HWND focus = focusOf(window);
        const int focusId = focus && IsChild(window, focus) ? GetDlgCtrlID(focus) : 0;
        DWORD_PTR ui = UISF_HIDEFOCUS;
        if (focus)
            SendMessageTimeoutW(focus, WM_QUERYUISTATE, 0, 0, SMTO_ABORTIFHUNG, 2000, &ui);
        std::ofstream(msaaPath.c_str(), std::ios::binary) << narrow(accessibleControls(window));
        ULONGLONG pressed = GetTickCount64();
        std::string answered = "none", stopped = "-";
        if (!sendKeys(keys)) {
            answered = "no-input";
        } else if (reading) {
            HWND bytes = GetDlgItem(window, 104);
            if (pumpUntil(
                    [&] {
                        wchar_t text[512] = L"";
                        GetWindowTextW(bytes, text, 512);
                        return wcscmp(text, L"Cancelando...") == 0;
                    },
                    10000))
                answered = std::to_string(GetTickCount64() - pressed);
        } else if (pumpUntil([&] { return !IsWindow(window); }, 10000)) {
            answered = std::to_string(GetTickCount64() - pressed);
        } else {
            PostMessageW(window, WM_CLOSE, 0, 0); // the keys did nothing: the run still ends
        }
        if (reading) {
            ULONGLONG let = GetTickCount64();
            release();
            pumpUntil([&] { return !holdsTemporary(folder); }, TimeoutMs);
            stopped = std::to_string(GetTickCount64() - let);
        }
        HWND bytes = GetDlgItem(window, 104);
        line = std::string(tookForeground ? "1" : "0") + "\t" + typed + "\t" +
               std::to_string(focusId) + "\t" +
               ((ui & UISF_HIDEFOCUS) ? "0" : "1") + "\t" + answered + "\t" + stopped;
        DWORD code = waitFor(started.pi.hProcess, nullptr);
        pump();
        int changes = 0;
        for (HWND changed : bytesChanges)
            changes += changed == bytes;
        line = std::to_string(code) + "\t" + line + "\t" + std::to_string(changes);
    }
    UnhookWinEvent(hook);
    CloseHandle(started.pi.hThread);
    CloseHandle(started.pi.hProcess);
    return line;
}

BOOL CALLBACK findNotepad(HWND hwnd, LPARAM) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == typist.pi.dwProcessId && IsWindowVisible(hwnd) && !GetParent(hwnd)) {
        typist.window = hwnd;
        typist.box = FindWindowExW(hwnd, nullptr, L"Edit", nullptr);
    }
    return TRUE;
}

bool startTypist() {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    wchar_t line[] = L"notepad.exe";
    if (!CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &typist.pi))
        return false;
    if (!pumpUntil(
            [] {
                EnumWindows(findNotepad, 0);
                return typist.box != nullptr;
            },
            TimeoutMs))
        return false;
    SetForegroundWindow(typist.window);
    return pumpUntil(
        [] { return GetForegroundWindow() == typist.window && focusOf(typist.window) == typist.box; },
        10000);
}

HWND showLauncher() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ArchiverTestLauncher";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"Launcher", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  20, 20, 300, 200, nullptr, nullptr, wc.hInstance, nullptr);
    if (!window)
        return nullptr;
    SetForegroundWindow(window);
    return pumpUntil([&] { return GetForegroundWindow() == window; }, 10000) ? window : nullptr;
}

bool setDpi(DWORD dpi) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    bool ok = RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<BYTE*>(&dpi),
                             sizeof dpi) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3)
        return 2;
    // Apartment COM, so that the accessible objects of other processes can be asked.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::ifstream script(argv[1], std::ios::binary);
    std::wstring outDir = argv[2];
    std::ofstream results((outDir + L"\\results.txt").c_str(), std::ios::binary);
    if (!script || !results)
        return 2;
    std::vector<HANDLE> held;
    Started started;
    std::map<std::string, Started> spawned;
    std::string line;
    while (std::getline(script, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> f = split(line);
        if (f.empty())
            continue;
        if (f[0] == "lock" && f.size() == 2) {
            HANDLE h = CreateFileW(widen(f[1]).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                   nullptr);
            if (h == INVALID_HANDLE_VALUE)
                return 3;
            held.push_back(h);
        } else if (f[0] == "run" && f.size() == 3) {
            DWORD code = runCommand(widen(f[2]), outDir + L"\\" + widen(f[1]) + L".err", nullptr);
            results << f[1] << '\t' << code << '\n';
        } else if (f[0] == "watch" && f.size() == 3) {
            Watch watch;
            DWORD code = runCommand(widen(f[2]), outDir + L"\\" + widen(f[1]) + L".err", &watch);
            std::ofstream((outDir + L"\\" + widen(f[1]) + L".dialog").c_str(), std::ios::binary)
                << narrow(watch.dialogText);
            std::ofstream((outDir + L"\\" + widen(f[1]) + L".window").c_str(), std::ios::binary)
                << narrow(watch.outcome);
            results << f[1] << '\t' << code << '\t' << (watch.sawProgress ? "progress" : "-")
                    << '\n';
        } else if (f[0] == "shell" && f.size() == 4) {
            Watch watch;
            DWORD code = runShell(widen(f[2]), widen(f[3]), &watch);
            std::ofstream((outDir + L"\\" + widen(f[1]) + L".window").c_str(), std::ios::binary)
                << narrow(watch.outcome);
            results << f[1] << '\t' << code << '\t' << (watch.sawProgress ? "progress" : "-")
                    << '\n';
        } else if (f[0] == "start" && f.size() == 3) {
            started.tag = f[1];
            if (!start(widen(f[2]), outDir + L"\\" + widen(f[1]) + L".err", started))
                return 5;
        } else if (f[0] == "cancel" && (f.size() == 4 || f.size() == 5)) {
            results << f[1] << '\t'
                    << (f.size() == 5
                            ? cancelStarted(started, std::stoul(f[2]), widen(f[3]), widen(f[4]))
                            : cancelStarted(started, std::stoul(f[2]), widen(f[3])))
                    << '\n';
        } else if (f[0] == "cancel-reading" && f.size() == 3) {
            results << f[1] << '\t' << cancelStarted(started, 0, widen(f[2]), L" de ", true)
                    << '\n';
        } else if (f[0] == "spawn" && f.size() == 3) {
            Started& run = spawned[f[1]];
            if (!start(widen(f[2]), outDir + L"\\" + widen(f[1]) + L".err", run))
                return 5;
        } else if (f[0] == "wait" && f.size() == 2 && spawned.count(f[1])) {
            Started& run = spawned[f[1]];
            DWORD code = waitFor(run.pi.hProcess, nullptr);
            CloseHandle(run.pi.hThread);
            CloseHandle(run.pi.hProcess);
            results << f[1] << '\t' << code << '\n';
        } else if (f[0] == "copy" && f.size() == 3) {
            results << f[1] << '\t'
                    << (CopyFileW(widen(f[1]).c_str(), widen(f[2]).c_str(), FALSE) ? 0
                                                                                   : GetLastError())
                    << '\n';
        } else if (f[0] == "write" && f.size() == 3) {
            std::wstring path = widen(f[1]);
            for (size_t cut = path.find(L'\\', 3); cut != std::wstring::npos;
                 cut = path.find(L'\\', cut + 1))
                CreateDirectoryW(path.substr(0, cut).c_str(), nullptr);
            std::string text;
            for (size_t i = 0; i < f[2].size(); ++i) {
                if (f[2].compare(i, 2, "\\n") == 0) {
                    text += "\r\n";
                    ++i;
                } else {
                    text += f[2][i];
                }
            }
            std::ofstream out(path.c_str(), std::ios::binary);
            if (!(out << text))
                return 7;
        } else if (f[0] == "env" && (f.size() == 2 || f.size() == 3)) {
            SetEnvironmentVariableW(widen(f[1]).c_str(),
                                    f.size() == 3 ? widen(f[2]).c_str() : nullptr);
        } else if (f[0] == "ls" && f.size() == 3) {
            results << f[1];
            WIN32_FIND_DATAW data;
            HANDLE find = FindFirstFileW((widen(f[2]) + L"\\*").c_str(), &data);
            for (BOOL more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileW(find, &data))
                if (wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L"..") != 0)
                    results << '\t' << narrow(data.cFileName);
            if (find != INVALID_HANDLE_VALUE)
                FindClose(find);
            results << '\n';
        } else if (f[0] == "times" && f.size() == 3) {
            HANDLE h = CreateFileW(widen(f[2]).c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            FILE_BASIC_INFO basic{};
            bool ok = h != INVALID_HANDLE_VALUE &&
                      GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic);
            DWORD error = ok ? 0 : GetLastError();
            if (h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
            results << f[1] << '\t' << error << '\t' << basic.CreationTime.QuadPart << '\t'
                    << basic.LastAccessTime.QuadPart << '\t' << basic.LastWriteTime.QuadPart
                    << '\n';
        } else if (f[0] == "hold" && f.size() == 2) {
            held.push_back(CreateEventW(nullptr, TRUE, FALSE, widen(f[1]).c_str()));
        } else if (f[0] == "launcher" && f.size() == 1) {
            if (!showLauncher())
                return 8;
        } else if (f[0] == "typist" && f.size() == 1) {
            if (!startTypist())
                return 9;
        } else if (f[0] == "keys" && f.size() >= 6) {
            results << f[1] << '\t'
                    << keysStarted(started, f[2], widen(f[3]), widen(f[4]),
                                   std::vector<std::string>(f.begin() + 5, f.end()),
                                   outDir + L"\\" + widen(f[1]) + L".msaa")
                    << '\n';
        } else if (f[0] == "dpi" && f.size() == 2) {
            if (!setDpi(std::stoul(f[1])))
                return 6;
        } else {
            return 4;
        }
        results.flush();
    }
    for (HANDLE h : held)
        CloseHandle(h);
    if (typist.pi.hProcess) {
        TerminateProcess(typist.pi.hProcess, 0);
        CloseHandle(typist.pi.hThread);
        CloseHandle(typist.pi.hProcess);
    }
    return 0;
}
