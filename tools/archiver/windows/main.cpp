// The archiver's entry point: reads the command line, makes the Windows services, then runs with
// the progress window, or with no window at all under -quiet.
#include "core/Archiver.h"
#include "core/Compressor.h"
#include "win32/Dpi.h"
#include "win32/ErrorText.h"
#include "windows/MachineFiles.h"
#include "windows/OutputFile.h"
#include "windows/Priority.h"
#include "windows/ProgressWindow.h"
#include "windows/Stderr.h"
#include "windows/WinBackupFolder.h"
#include "windows/WinClock.h"
#include "windows/WinFileSystem.h"
#include "windows/WinVolume.h"

#include <windows.h>

#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace archiver;

namespace {

const wchar_t* const Title = L"Backup - arquivo de backup";

std::wstring Environment(const wchar_t* name) {
    wchar_t buffer[256];
    DWORD n = GetEnvironmentVariableW(name, buffer, 256);
    return n > 0 && n < 256 ? std::wstring(buffer, n) : std::wstring();
}

bool WantsQuiet(const std::vector<std::wstring>& args) {
    for (const std::wstring& a : args)
        if (CompareStringOrdinal(a.c_str(), -1, L"-quiet", -1, TRUE) == CSTR_EQUAL)
            return true;
    return false;
}

// Testing only (ARCHIVER_TEST_FAULT): where a run fails. The names are read here, once.
Fault FaultNamed(const std::wstring& name) {
    static const struct {
        const wchar_t* name;
        Fault fault;
    } names[] = {{L"kill-listing", Fault::KillListing}, {L"kill-file", Fault::KillFile},
                 {L"kill-central", Fault::KillCentral}, {L"kill-rename", Fault::KillRename},
                 {L"thread", Fault::ThreadStart},       {L"memory", Fault::WorkerMemory},
                 {L"deflate", Fault::Deflate}};
    for (const auto& n : names)
        if (name == n.name)
            return n.fault;
    return Fault::None;
}

RunSettings SettingsFromEnvironment() {
    RunSettings settings;
    std::wstring threads = Environment(L"ARCHIVER_THREADS");
    if (!threads.empty())
        settings.threads = std::max(1, _wtoi(threads.c_str()));
    settings.faults.fault = FaultNamed(Environment(L"ARCHIVER_TEST_FAULT"));
    // Ended as a crash would end it: no destructor runs, no file is closed by us.
    settings.faults.kill = [] { TerminateProcess(GetCurrentProcess(), 99); };
    // Test hook: smaller ZIP64 limits "max32,max16", to exercise the ZIP64 records.
    std::wstring limits = Environment(L"ARCHIVER_ZIP64_LIMITS");
    unsigned long long max32 = 0, max16 = 0;
    if (!limits.empty() && swscanf(limits.c_str(), L"%llu,%llu", &max32, &max16) == 2 &&
        max32 > 0 && max16 > 0) {
        settings.limits.max32 = std::min<unsigned long long>(max32, 0xFFFFFFFFu);
        settings.limits.max16 = std::min<unsigned long long>(max16, 0xFFFFu);
    }
    return settings;
}

double Seconds(const FILETIME& t) {
    return ((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
}

void PrintStatistics(const RunResult& r, const RunSettings& settings, ULONGLONG startTick,
                     double runCpu, const WinVolume& volume, const Priority& priority) {
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    int threads = Compressor::ThreadsFor(settings.threads);
    FILETIME created, exited, kernel, user;
    double processCpu = 0;
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        processCpu = Seconds(kernel) + Seconds(user);
    wchar_t line[800];
    swprintf(line, 800,
             L"archiver statistics: files=%llu bytes_in=%llu bytes_out=%llu seconds=%.3f "
             L"test_seconds=%.3f peak_working_set_kb=%llu threads=%d listed_s=%.3f "
             L"written_s=%.3f finished_s=%.3f run_thread_cpu_s=%.3f process_cpu_s=%.3f "
             L"space_check_s=%.3f space_queries=%llu space_query_s=%.4f low_priority=%d "
             L"process_lowered=%d io_low_asked=%llu io_low_refused=%llu",
             static_cast<unsigned long long>(r.files), static_cast<unsigned long long>(r.bytesIn),
             static_cast<unsigned long long>(r.bytesOut), (GetTickCount64() - startTick) / 1000.0,
             r.testSeconds, static_cast<unsigned long long>(memory.PeakWorkingSetSize / 1024),
             threads, r.listedMs / 1000.0, r.writtenMs / 1000.0, r.finishedMs / 1000.0, runCpu,
             processCpu, r.spaceMs / 1000.0, static_cast<unsigned long long>(volume.Queries()),
             volume.Seconds(), priority.Low() ? 1 : 0, priority.ProcessLowered() ? 1 : 0,
             static_cast<unsigned long long>(priority.FilesAsked()),
             static_cast<unsigned long long>(priority.FilesRefused()));
    WriteStderrLine(line);
}

// CPU time of the calling thread so far, the workers not included.
double ThreadCpu() {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        return 0;
    return Seconds(kernel) + Seconds(user);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    ULONGLONG startTick = GetTickCount64();
    // The progress window is laid out once, at the system's DPI.
    win32::EnableDpiAwareness(win32::DpiAwareness::System);
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> args;
    for (int i = 1; argv && i < argc; ++i)
        args.emplace_back(argv[i]);
    if (argv)
        LocalFree(argv);

    ParseResult parsed = ParseCommandLine(args);
    if (!parsed.ok) {
        WriteStderrLine(L"error: " + parsed.error + L"\n" + UsageText());
        if (!WantsQuiet(args)) {
            // The details stay those of the command line, which is written for the program.
            std::wstring shown =
                L"Linha de comando do arquivador inválida: " + parsed.error + L"\n\n" + UsageText();
            MessageBoxW(nullptr, shown.c_str(), Title, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
        }
        return ExitUsage;
    }

    const Options& options = parsed.options;
    RunSettings settings = SettingsFromEnvironment();
    ConfigReading config = LoadArchiverConfig();
    settings.config = config.config;
    for (const std::wstring& note : config.notes)
        WriteStderrLine(L"note: " + note);
    // Before any file is read: the run yields to the user's programs unless told not to.
    Priority priority(settings.config.lowPriority);
    WinFileSystem files(priority);
    WinDestination destination(priority);
    WinClock clock;
    WinVolume volume;
    WinBackupFolder backupFolder;
    RunServices services{files,  destination,
                         clock,  [](SystemError e) { return win32::ErrorText(e); },
                         volume, backupFolder};
    Progress progress;
    RunResult result;
    double runCpu = 0;
    auto run = [&] {
        result = RunArchiver(options, settings, services, progress);
        runCpu = ThreadCpu();
    };
    if (options.quiet) {
        run();
    } else {
        // A handler's error ends that message only; stderr says what it was.
        ProgressWindow window(instance, progress,
                              [](const std::wstring& e) { WriteStderrLine(L"window: " + e); });
        HWND shown = window.Create() ? window.Handle() : nullptr;
        std::thread worker([&] {
            run();
            if (shown)
                PostMessageW(shown, WM_ARCHIVER_DONE, 0, reinterpret_cast<LPARAM>(&result));
        });
        MSG message;
        while (shown && GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        worker.join();
    }

    for (const std::wstring& line : StderrLines(result, options.quiet))
        WriteStderrLine(line);
    if (std::wstring note = HistoryNote(result); !note.empty())
        WriteStderrLine(note);
    if (!result.Made() && result.exitCode != ExitCancelled && !options.quiet) {
        std::wstring text = FailureBoxText(result);
        MessageBoxW(nullptr, text.c_str(), Title, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    }
    if (!Environment(L"ARCHIVER_STATS").empty())
        PrintStatistics(result, settings, startTick, runCpu, volume, priority);
    return result.exitCode;
}
