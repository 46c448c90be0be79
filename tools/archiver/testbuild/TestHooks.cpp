// The test build's switches, read from the environment once, before the run:
//   ARCHIVER_TEST_FAULT      where the run fails (testbuild/FaultCheckpoints.h); a Kill* point
//                            ends the process as a crash would (exit 99), CrashFile crashes
//   ARCHIVER_TEST_SLOW_READ  milliseconds each chunk read of a file waits, so that a file of a
//                            few megabytes takes seconds whatever the machine
//   ARCHIVER_TEST_HOLD       the name of an event: the run waits inside its first file of several
//                            chunks, a chunk written, until a test sets it (at most 2 minutes),
//                            so that keys or clicks surely come while the run goes on
//   ARCHIVER_TEST_OUTCOME_MS how long the outcome of a made archive stays before the window
//                            closes by itself, so that a test's keys surely reach it
//   ARCHIVER_ZIP64_LIMITS    "max32,max16": lower ZIP64 limits, so that small archives use them
//   ARCHIVER_STATS           when set, one "archiver statistics: ..." line on stderr at the end
#include "windows/TestHooks.h"
#include "core/zip/Compressor.h"
#include "testbuild/FaultCheckpoints.h"
#include "windows/Process.h"
#include "windows/Stderr.h"

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace archiver {

void BeforeRun(RunSettings& settings) {
    testbuild::FaultPlan plan;
    plan.fault = testbuild::FaultNamed(Environment(L"ARCHIVER_TEST_FAULT"));
    // Ended as a crash would end it: no destructor runs, no file is closed by us.
    plan.kill = [] { TerminateProcess(GetCurrentProcess(), 99); };
    plan.crash = [] {
        RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    };
    std::wstring slow = Environment(L"ARCHIVER_TEST_SLOW_READ");
    if (DWORD ms = slow.empty() ? 0 : static_cast<DWORD>(_wtoi(slow.c_str())); ms > 0)
        plan.chunkRead = [ms] { Sleep(ms); };
    if (std::wstring hold = Environment(L"ARCHIVER_TEST_HOLD"); !hold.empty()) {
        // Made by whichever side comes first; the run waits once.
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, hold.c_str());
        plan.insideFile = [event, held = false]() mutable {
            if (!held && event) {
                held = true;
                WaitForSingleObject(event, 120000);
            }
        };
    }
    testbuild::SetFaultPlan(std::move(plan));

    std::wstring limits = Environment(L"ARCHIVER_ZIP64_LIMITS");
    unsigned long long max32 = 0, max16 = 0;
    if (!limits.empty() && swscanf(limits.c_str(), L"%llu,%llu", &max32, &max16) == 2 &&
        max32 > 0 && max16 > 0) {
        settings.limits.max32 = std::min<unsigned long long>(max32, 0xFFFFFFFFu);
        settings.limits.max16 = std::min<unsigned long long>(max16, 0xFFFFu);
    }
}

unsigned OutcomeShownMs() {
    std::wstring ms = Environment(L"ARCHIVER_TEST_OUTCOME_MS");
    return ms.empty() ? kOutcomeShownMs : static_cast<unsigned>(_wtoi(ms.c_str()));
}

void AfterRun(const RunResult& r, const RunSettings& settings, const RunCosts& costs) {
    if (Environment(L"ARCHIVER_STATS").empty())
        return;
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    int threads = Compressor::ThreadsFor(settings.threads);
    double processCpu = ProcessCpu();
    wchar_t line[800];
    swprintf(line, 800,
             L"archiver statistics: files=%llu bytes_in=%llu bytes_out=%llu seconds=%.3f "
             L"test_seconds=%.3f peak_working_set_kb=%llu threads=%d listed_s=%.3f "
             L"written_s=%.3f finished_s=%.3f run_thread_cpu_s=%.3f process_cpu_s=%.3f "
             L"space_check_s=%.3f space_queries=%llu space_query_s=%.4f low_priority=%d "
             L"process_lowered=%d io_low_asked=%llu io_low_refused=%llu",
             static_cast<unsigned long long>(r.files), static_cast<unsigned long long>(r.bytesIn),
             static_cast<unsigned long long>(r.bytesOut),
             (GetTickCount64() - costs.startTick) / 1000.0, r.testSeconds,
             static_cast<unsigned long long>(memory.PeakWorkingSetSize / 1024), threads,
             r.listedMs / 1000.0, r.writtenMs / 1000.0, r.finishedMs / 1000.0, costs.runCpu,
             processCpu, r.spaceMs / 1000.0,
             static_cast<unsigned long long>(costs.volume ? costs.volume->Queries() : 0),
             costs.volume ? costs.volume->Seconds() : 0.0,
             costs.priority && costs.priority->Low() ? 1 : 0,
             costs.priority && costs.priority->ProcessLowered() ? 1 : 0,
             static_cast<unsigned long long>(costs.priority ? costs.priority->FilesAsked() : 0),
             static_cast<unsigned long long>(costs.priority ? costs.priority->FilesRefused() : 0));
    WriteStderrLine(line);
}

} // namespace archiver
