// The archiver's entry point: reads the command line, makes the Windows services, then runs with
// the progress window, or with no window at all under -quiet.
#include "core/run/Archiver.h"
#include "win32/ErrorText.h"
#include "windows/MachineFiles.h"
#include "windows/OutputFile.h"
#include "windows/Priority.h"
#include "windows/Process.h"
#include "windows/ProgressWindow.h"
#include "windows/Stderr.h"
#include "windows/TestHooks.h"
#include "windows/WinBackupFolder.h"
#include "windows/WinClock.h"
#include "windows/WinFileSystem.h"
#include "windows/WinVolume.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <thread>

using namespace archiver;

namespace {

const wchar_t* const Title = shown::BoxTitle;

bool WantsQuiet(const std::vector<std::wstring>& args) {
    for (const std::wstring& a : args)
        if (CompareStringOrdinal(a.c_str(), -1, L"-quiet", -1, TRUE) == CSTR_EQUAL)
            return true;
    return false;
}

// ARCHIVER_THREADS, the one variable the archiver reads: how many threads compress.
RunSettings SettingsFromEnvironment() {
    RunSettings settings;
    std::wstring threads = Environment(L"ARCHIVER_THREADS");
    if (!threads.empty())
        settings.threads = std::max(1, _wtoi(threads.c_str()));
    return settings;
}

// The endings that no code of the run chose (a crash, an exception that nothing caught, the C
// runtime's abort) say so on stderr too, and end with the code of an unexpected failure: every
// ending of the archiver leaves a line, so an exit code without one is not the archiver's (under
// Wine, `wine` ends with 1, the code of a bad command line, when it could not start the program,
// with at most a line of its own). Nothing here touches the heap, which may be what failed.
[[noreturn]] void EndUnexpectedly(const char* line) {
    WriteStderrAscii(line);
    TerminateProcess(GetCurrentProcess(), ExitInternal);
    std::_Exit(ExitInternal);
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* e) {
    char line[128];
    std::snprintf(line, sizeof line, "error: unexpected failure: exception 0x%08lX at %p",
                  static_cast<unsigned long>(e->ExceptionRecord->ExceptionCode),
                  e->ExceptionRecord->ExceptionAddress);
    EndUnexpectedly(line);
}

void WatchUnexpectedEndings() {
    SetUnhandledExceptionFilter(OnCrash);
    std::set_terminate(
        [] { EndUnexpectedly("error: unexpected failure: an exception was not handled"); });
    std::signal(SIGABRT,
                [](int) { EndUnexpectedly("error: unexpected failure: the program was aborted"); });
}

int Main(HINSTANCE instance);

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    WatchUnexpectedEndings();
    try {
        return Main(instance);
    } catch (const std::bad_alloc&) {
        WriteStderrAscii("error: out of memory");
    } catch (const std::exception& e) {
        // std::thread's system_error, when the window's worker cannot be started.
        std::string line = std::string("error: unexpected failure: ") + e.what();
        WriteStderrAscii(line.c_str());
    } catch (...) {
        WriteStderrAscii("error: unexpected failure: an exception was not handled");
    }
    return ExitInternal;
}

namespace {

int Main(HINSTANCE instance) {
    ULONGLONG startTick = GetTickCount64();
    // The progress window is laid out once, at the system's DPI, which the manifest
    // (archiver.manifest) makes the process aware of before any of its code runs.
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) {
        // Not the caller's fault, but nothing can be done without it; said as a bad command line.
        std::wstring why = win32::ErrorText(GetLastError());
        WriteStderrLine(L"error: the command line cannot be read: " + why);
        return ExitUsage;
    }
    std::vector<std::wstring> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    LocalFree(argv);

    ParseResult parsed = ParseCommandLine(args);
    if (!parsed.ok) {
        WriteStderrLine(CommandLineErrorText(parsed.error));
        if (!WantsQuiet(args)) {
            // The details stay those of the command line, which is written for the program.
            std::wstring shown = InvalidCommandLineText(parsed.error);
            MessageBoxW(nullptr, shown.c_str(), Title, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
        }
        return ExitUsage;
    }

    const Options& options = parsed.options;
    RunSettings settings = SettingsFromEnvironment();
    BeforeRun(settings);
    ConfigReading config = LoadArchiverConfig();
    settings.config = config.config;
    for (const std::wstring& note : config.notes)
        WriteStderrLine(NoteLine(note));
    // Before any file is read: the run yields to the user's programs unless told not to.
    Priority priority(settings.config.lowPriority);
    WinFileSystem files(priority);
    WinDestination destination(priority);
    WinClock clock;
    WinVolume volume;
    WinBackupFolder backupFolder(priority);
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
                              [](const std::wstring& e) { WriteStderrLine(WindowErrorLine(e)); });
        HWND shown = window.Create(OutcomeShownMs()) ? window.Handle() : nullptr;
        std::thread worker([&] {
            run();
            if (shown)
                PostMessageW(shown, WM_ARCHIVER_DONE, 0, reinterpret_cast<LPARAM>(&result));
        });
        MSG message;
        while (shown && GetMessageW(&message, nullptr, 0, 0) > 0)
            window.Dispatch(message); // the dialog keys first, as in any dialog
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
    AfterRun(result, settings, RunCosts{startTick, runCpu, &volume, &priority});
    return result.exitCode;
}

} // namespace
