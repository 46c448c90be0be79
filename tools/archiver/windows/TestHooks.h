// What the archiver's test build adds around a run: its fault plan, slow reading and hold, lowered
// ZIP64 limits, how long the outcome stays, the phase statistics (testbuild/TestHooks.cpp). The
// shipped archiver.exe links windows/NoTestHooks.cpp, which adds nothing and reads no variable.
#pragma once

#include "core/Outcome.h"
#include "core/run/RunSettings.h"
#include "windows/Priority.h"
#include "windows/WinVolume.h"

#include <cstdint>

namespace archiver {

// Before the run: may set the checkpoints' plan and change the settings.
void BeforeRun(RunSettings& settings);

// What the run cost, for the statistics.
struct RunCosts {
    std::uint64_t startTick = 0; // GetTickCount64() when the process started
    double runCpu = 0;           // CPU seconds of the run's own thread
    const WinVolume* volume = nullptr;
    const Priority* priority = nullptr; // what the run asked of the scheduler
};

// After the run, once its outcome has been told.
void AfterRun(const RunResult& result, const RunSettings& settings, const RunCosts& costs);

// How long the window shows the outcome of a made archive before it closes by itself: 5 s; the
// test build's may be longer, so that a test's keys reach it before it goes.
constexpr unsigned kOutcomeShownMs = 5000;
unsigned OutcomeShownMs();

} // namespace archiver
