// The archiver's entry point: reads the command line, then runs with the progress window, or
// with no window at all under -quiet.
#include "Archiver.h"
#include "Compressor.h"
#include "Options.h"
#include "ProgressWindow.h"
#include "WinText.h"
#include "core/SpaceRules.h"
#include "windows/MachineFiles.h"

#include <windows.h>

#include <psapi.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace archiver;

namespace {

// Gathers the command line, the environment switches and the machine-wide configuration, then
// hands them to runArchiver, whose RunResult drives all the reporting that follows. Under -quiet
// the run takes place on the calling thread; otherwise a worker thread runs it while this thread
// pumps the window's messages. The result is read only after the run has returned or the worker
// has been joined, so it needs no lock. Outcomes go to stderr in both modes, and message boxes
// appear only without -quiet. The process exits with the run's code, or with ExitUsage when the
// command line does not parse.
const wchar_t* const Title = L"Backup - arquivo de backup";

// Unset, empty and over-long variables all come back as an empty string. The call returns the
// length without the terminator when the value fits, and the size it needs when it does not, so
// 255 characters are the longest value accepted.
std::wstring environment(const wchar_t* name) {
    wchar_t buffer[256];
    DWORD n = GetEnvironmentVariableW(name, buffer, 256);
    return n > 0 && n < 256 ? std::wstring(buffer, n) : std::wstring();
}

// Looks at the raw arguments because it is needed when parsing has failed and the parsed options
// cannot be relied on. Case is ignored, so "-Quiet" also counts.
bool wantsQuiet(const std::vector<std::wstring>& args) {
    for (const std::wstring& a : args)
        if (CompareStringOrdinal(a.c_str(), -1, L"-quiet", -1, TRUE) == CSTR_EQUAL)
            return true;
    return false;
}

RunSettings settingsFromEnvironment() {
    RunSettings settings;
    std::wstring threads = environment(L"ARCHIVER_THREADS");
    // Text that is not a number reads as 0, so "abc", "0" and "-3" all give one thread; an unset
    // variable keeps the default.
    if (!threads.empty())
        settings.threads = std::max(1, _wtoi(threads.c_str()));
    settings.fault = environment(L"ARCHIVER_TEST_FAULT");
    // Test hook: smaller ZIP64 limits "max32,max16", to exercise the ZIP64 records.
    std::wstring limits = environment(L"ARCHIVER_ZIP64_LIMITS");
    unsigned long long max32 = 0, max16 = 0;
    // Both numbers must be present and above zero, or both defaults stay: "1000,5" sets 1000 and
    // 5, while "1000" alone changes nothing. The caps below are the largest values that ZIP's
    // 32-bit and 16-bit fields can hold.
    if (!limits.empty() && swscanf(limits.c_str(), L"%llu,%llu", &max32, &max16) == 2 &&
        max32 > 0 && max16 > 0) {
        settings.limits.max32 = std::min<unsigned long long>(max32, 0xFFFFFFFFu);
        settings.limits.max16 = std::min<unsigned long long>(max16, 0xFFFFu);
    }
    return settings;
}

void printStatistics(const RunResult& r, const RunSettings& settings, ULONGLONG startTick) {
    // Zeroed first, so a failed query prints a peak of 0 instead of stray memory.
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    int threads = Compressor::threadsFor(settings.threads);
    FILETIME created, exited, kernel, user;
    // Kernel and user time are counts of 100 ns units, each split into two 32-bit halves. Dividing
    // their sum by 1e7 gives seconds: 25,000,000 units are 2.5 s. It stays 0 if the query fails.
    double processCpu = 0;
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        processCpu =
            (((static_cast<uint64_t>(kernel.dwHighDateTime) << 32) | kernel.dwLowDateTime) +
             ((static_cast<uint64_t>(user.dwHighDateTime) << 32) | user.dwLowDateTime)) /
            1e7;
    wchar_t line[640];
    swprintf(line, 640,
             L"archiver statistics: files=%llu bytes_in=%llu bytes_out=%llu seconds=%.3f "
             L"test_seconds=%.3f peak_working_set_kb=%llu threads=%d listed_s=%.3f "
             L"written_s=%.3f finished_s=%.3f run_thread_cpu_s=%.3f process_cpu_s=%.3f "
             L"space_check_s=%.3f space_queries=%llu space_query_s=%.4f",
             static_cast<unsigned long long>(r.files), static_cast<unsigned long long>(r.bytesIn),
             static_cast<unsigned long long>(r.bytesOut), (GetTickCount64() - startTick) / 1000.0,
             r.testSeconds, static_cast<unsigned long long>(memory.PeakWorkingSetSize / 1024),
             threads, r.listedMs / 1000.0, r.writtenMs / 1000.0, r.finishedMs / 1000.0,
             r.runCpuMs / 1000.0, processCpu, r.spaceMs / 1000.0,
             static_cast<unsigned long long>(r.spaceQueries), r.spaceQuerySeconds);
    writeStderrLine(line);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    ULONGLONG startTick = GetTickCount64();
    enableDpiAwareness();
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> args;
    // Starts at 1 to skip the program's name. A null argv, from a failed split, leaves the list
    // empty.
    for (int i = 1; argv && i < argc; ++i)
        args.emplace_back(argv[i]);
    if (argv)
        LocalFree(argv);

    ParseResult parsed = parseCommandLine(args);
    if (!parsed.ok) {
        std::wstring text = L"error: " + parsed.error + L"\n" + usageText();
        writeStderrLine(text);
        if (!wantsQuiet(args)) {
            // The details stay those of the command line, which is written for the program.
            std::wstring shown =
                L"Linha de comando do arquivador inválida: " + parsed.error + L"\n\n" + usageText();
            MessageBoxW(nullptr, shown.c_str(), Title, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
        }
        return ExitUsage;
    }

    // A reference into `parsed`, which must outlive the worker thread that uses it.
    const Options& options = parsed.options;
    RunSettings settings = settingsFromEnvironment();
    ConfigReading config = LoadArchiverConfig();
    settings.config = config.config;
    // Notes do not stop the run; it goes on with whatever settings the reading returned.
    for (const std::wstring& note : config.notes)
        writeStderrLine(L"note: " + note);
    Progress progress;
    RunResult result;
    if (options.quiet) {
        result = runArchiver(options, settings, progress);
    } else {
        HWND window = createProgressWindow(instance, progress);
        // The worker captures these locals by reference, so it has to be joined before this
        // function returns. The message is posted after `result` is assigned, and its pointer
        // stays valid because `result` lives until the end of this function.
        std::thread worker([&] {
            result = runArchiver(options, settings, progress);
            if (window)
                PostMessageW(window, WM_ARCHIVER_DONE, 0, reinterpret_cast<LPARAM>(&result));
        });
        MSG message;
        // Without a window the loop is skipped and the join does the waiting. GetMessageW returns
        // 0 on WM_QUIT and -1 on an error, and "> 0" ends the loop on both.
        while (window && GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Even if the loop ended early, nothing below may read `result` until the run has
        // returned.
        worker.join();
    }

    if (result.exitCode == ExitOk || result.exitCode == ExitPartial) {
        if (options.quiet)
            writeStderrLine(L"archive created: " + result.archivePath);
        if (!result.excludedFolder.empty())
            writeStderrLine(L"left out: the archive's own folder " + result.excludedFolder);
        for (const std::wstring& a : result.earlierArchives)
            writeStderrLine(L"left out: an earlier archive in the archive's own folder " + a);
        for (const LeftOut& l : result.leftOut)
            writeStderrLine(L"left out: " + describe(l, false));
        for (const std::wstring& c : result.changed)
            writeStderrLine(L"changed during the backup, stored as read: " + c);
        for (const std::wstring& d : result.deleted)
            writeStderrLine(L"deleted to make room: " + d);
        if (result.freeKnown)
            writeStderrLine(L"free on the destination: " + std::to_wstring(result.freeAfter) +
                            L" bytes");
    } else if (result.exitCode == ExitCancelled) {
        writeStderrLine(L"cancelled: no archive was made");
    } else {
        writeStderrLine(L"error: " + result.message);
        // Repeated here because a run can fail after it has already deleted files to make room.
        for (const std::wstring& d : result.deleted)
            writeStderrLine(L"deleted to make room: " + d);
        if (!options.quiet) {
            std::wstring text = L"O arquivo de backup não foi criado.\n\n" + result.shown;
            if (result.historyElsewhere)
                text += L"\n\nA pasta de destino não pôde receber o histórico; ele foi anotado "
                        L"em \"" +
                        result.historyPath + L"\".";
            MessageBoxW(nullptr, text.c_str(), Title, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
        }
    }
    if (result.historyPath.empty())
        writeStderrLine(L"note: the run could not be written to any history file");
    else if (result.historyElsewhere)
        writeStderrLine(L"history written to \"" + result.historyPath + L"\"");
    // Any non-empty value turns the line on, even "0".
    if (!environment(L"ARCHIVER_STATS").empty())
        printStatistics(result, settings, startTick);
    return result.exitCode;
}
