// Test helper: runs archiver command lines inside one Wine sandbox, so that a test pays for the
// sandbox once. Reads a script of tab-separated lines (UTF-8):
//   lock <path>                 hold the file open with no sharing until the script ends
//   run <tag> <command line>    CreateProcess with exactly this command line, stderr to <tag>.err
//   watch <tag> <command line>  like run, and record the process's windows: whether the progress
//                               window was seen, and the text of any message box (<tag>.dialog),
//                               which is then dismissed
//   shell <tag> <file> <params> ShellExecuteEx, as the backup program starts the archiver, and
//                               watch its windows
// and writes "<tag>\t<exit code>[\t<windows seen>]" lines to <out>\results.txt.
//   testrun.exe <script> <out folder>
#include <windows.h>

#include <shellapi.h>

#include <fstream>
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
};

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
    if (lstrcmpW(cls, L"BackupArchiverProgress") == 0)
        w->sawProgress = true;
    if (lstrcmpW(cls, L"#32770") == 0 && !w->dialog) {
        w->dialog = hwnd;
        EnumChildWindows(hwnd, collectText, param);
    }
    return TRUE;
}

DWORD waitFor(HANDLE process, Watch* watch) {
    ULONGLONG start = GetTickCount64();
    for (;;) {
        DWORD r = WaitForSingleObject(process, watch ? 20 : TimeoutMs);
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
        }
    }
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return code;
}

DWORD runCommand(const std::wstring& commandLine, const std::wstring& errPath, Watch* watch) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE err = CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0,
                             nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = err;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    std::wstring mutableLine = commandLine;
    BOOL ok = CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             nullptr, &si, &pi);
    CloseHandle(err);
    if (!ok)
        return 0xBAD;
    if (watch)
        watch->pid = pi.dwProcessId;
    DWORD code = waitFor(pi.hProcess, watch);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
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

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3)
        return 2;
    std::ifstream script(argv[1], std::ios::binary);
    std::wstring outDir = argv[2];
    std::ofstream results((outDir + L"\\results.txt").c_str(), std::ios::binary);
    if (!script || !results)
        return 2;
    std::vector<HANDLE> held;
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
            results << f[1] << '\t' << code << '\t' << (watch.sawProgress ? "progress" : "-")
                    << '\n';
        } else if (f[0] == "shell" && f.size() == 4) {
            Watch watch;
            DWORD code = runShell(widen(f[2]), widen(f[3]), &watch);
            results << f[1] << '\t' << code << '\t' << (watch.sawProgress ? "progress" : "-")
                    << '\n';
        } else {
            return 4;
        }
        results.flush();
    }
    for (HANDLE h : held)
        CloseHandle(h);
    return 0;
}
