// Measures one start of a window program for bench/startup.sh:
//   startup_probe <program.exe> <window class> [--click <source folder> <destination folder>]
// Starts the program (CreateProcessW), polls for its visible top-level window of that class, waits
// until it is idle (WaitForInputIdle, then a WM_NULL round trip through its message loop), reads
// the child's peak working set, and with --click sets Backup's two folder boxes (ids 107 and 111),
// posts BM_CLICK to "Fazer Backup" (id 103) and waits for the archiver stand-in to write its start
// time to C:\bench\stamp.txt. Prints one line:
//   shown_ms=<ms> startup_ms=<ms> peak_ws_kb=<KiB> [click_ms=<ms>]
// shown_ms is when the window was first seen visible, startup_ms when it was also idle.
// then ends the program by its process handle. Exits 1 (with a reason on stderr) when a step does
// not happen within its deadline.
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr DWORD kDeadlineMs = 30000;
const wchar_t* const kStampFile = L"C:\\bench\\stamp.txt";

double MsSince(LARGE_INTEGER start) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(now.QuadPart - start.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

unsigned long long PreciseNow() {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    return (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

struct WindowSearch {
    DWORD pid;
    const wchar_t* className;
    HWND found;
};

bool IsShownWindowOf(HWND window, DWORD pid, const wchar_t* className) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t name[256] = L"";
    GetClassNameW(window, name, 256);
    return owner == pid && IsWindowVisible(window) && wcscmp(name, className) == 0;
}

BOOL CALLBACK MatchTopWindow(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<WindowSearch*>(param);
    if (IsShownWindowOf(window, search->pid, search->className)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

struct ControlSearch {
    int id;
    HWND found;
};

BOOL CALLBACK MatchControl(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<ControlSearch*>(param);
    if (GetDlgCtrlID(window) == search->id) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// EnumChildWindows goes through all descendants, so controls inside panels are found too.
HWND FindControl(HWND root, int id) {
    ControlSearch search{id, nullptr};
    EnumChildWindows(root, MatchControl, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

int Fail(const char* what) {
    std::fprintf(stderr, "startup_probe: %s (error %lu)\n", what, GetLastError());
    return 1;
}

std::string Utf8(const wchar_t* text) {
    char bytes[512] = "";
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
    return bytes;
}

BOOL CALLBACK NoteDialog(HWND window, LPARAM pid) {
    if (IsShownWindowOf(window, static_cast<DWORD>(pid), L"#32770")) {
        wchar_t caption[256] = L"";
        InternalGetWindowText(window, caption, 256);
        std::fprintf(stderr, "startup_probe: the program shows a dialog \"%s\"\n",
                     Utf8(caption).c_str());
    }
    return TRUE;
}

// What Backup said instead, so that a run that stops here tells why: its status line (Label1, id
// 113) and any dialog of its own. The last error would only be the stamp file's "not found".
int ArchiverDidNotStart(HWND form, DWORD pid) {
    wchar_t status[256] = L"";
    if (HWND label = FindControl(form, 113))
        SendMessageTimeoutW(label, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(status), SMTO_NORMAL,
                            2000, nullptr);
    std::fprintf(stderr,
                 "startup_probe: the archiver did not start within %lu s of the click; status "
                 "line \"%s\"\n",
                 kDeadlineMs / 1000, Utf8(status).c_str());
    EnumWindows(NoteDialog, static_cast<LPARAM>(pid));
    return 1;
}

// Reads the archiver stand-in's start time; 0 while the file is not there yet.
unsigned long long ReadStamp() {
    HANDLE file = CreateFileW(kStampFile, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    char text[32] = {};
    DWORD read = 0;
    ReadFile(file, text, sizeof text - 1, &read, nullptr);
    CloseHandle(file);
    return std::strtoull(text, nullptr, 10);
}

// Sets the two folder boxes, presses "Fazer Backup" and waits for the archiver to start; returns
// the milliseconds from the press to the archiver's own start time, or a negative value.
double TimeBackupClick(HWND form, const wchar_t* source, const wchar_t* destination) {
    HWND sourceBox = FindControl(form, 107);
    HWND destinationBox = FindControl(form, 111);
    HWND button = FindControl(form, 103);
    if (!sourceBox || !destinationBox || !button)
        return -1;
    SendMessageW(sourceBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(source));
    SendMessageW(destinationBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(destination));
    DeleteFileW(kStampFile);

    const unsigned long long pressed = PreciseNow();
    PostMessageW(button, BM_CLICK, 0, 0);
    const ULONGLONG deadline = GetTickCount64() + kDeadlineMs;
    while (GetTickCount64() < deadline) {
        if (const unsigned long long started = ReadStamp())
            return static_cast<double>(started - pressed) / 10000.0;
        Sleep(1);
    }
    return -2;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const bool click = argc == 6 && std::wstring(argv[3]) == L"--click";
    if (argc != 3 && !click) {
        std::fprintf(stderr, "usage: startup_probe program.exe class [--click source dest]\n");
        return 2;
    }
    std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};

    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    if (!CreateProcessW(argv[1], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &child))
        return Fail("the program did not start");
    CloseHandle(child.hThread);

    int rc = 0;
    WindowSearch search{child.dwProcessId, argv[2], nullptr};
    const ULONGLONG deadline = GetTickCount64() + kDeadlineMs;
    while (!search.found && GetTickCount64() < deadline) {
        EnumWindows(MatchTopWindow, reinterpret_cast<LPARAM>(&search));
        if (!search.found)
            Sleep(1);
    }
    const double shownMs = MsSince(start);
    DWORD_PTR answer = 0;
    if (!search.found) {
        rc = Fail("no visible window of that class");
    } else if (WaitForInputIdle(child.hProcess, kDeadlineMs) != 0) {
        rc = Fail("the program did not become idle");
    } else if (!SendMessageTimeoutW(search.found, WM_NULL, 0, 0, SMTO_NORMAL, kDeadlineMs,
                                    &answer)) {
        rc = Fail("the window did not answer");
    } else {
        const double startupMs = MsSince(start);
        PROCESS_MEMORY_COUNTERS memory{};
        memory.cb = sizeof memory;
        if (!GetProcessMemoryInfo(child.hProcess, &memory, sizeof memory)) {
            rc = Fail("no memory counters");
        } else {
            std::printf("shown_ms=%.1f startup_ms=%.1f peak_ws_kb=%llu", shownMs, startupMs,
                        static_cast<unsigned long long>(memory.PeakWorkingSetSize / 1024));
            if (click) {
                const double clickMs = TimeBackupClick(search.found, argv[4], argv[5]);
                if (clickMs == -1)
                    rc = Fail("controls 103/107/111 not found");
                else if (clickMs < 0)
                    rc = ArchiverDidNotStart(search.found, child.dwProcessId);
                else
                    std::printf(" click_ms=%.1f", clickMs);
            }
            std::printf("\n");
        }
    }
    TerminateProcess(child.hProcess, 0);
    WaitForSingleObject(child.hProcess, kDeadlineMs);
    CloseHandle(child.hProcess);
    return rc;
}
