// Points where a test can make a run fail as it would in the field. The plan is handed to the run
// once; each point is a comparison of two numbers.
#pragma once

#include <functional>

namespace archiver {

enum class Fault {
    None,
    KillListing,  // the process ends while the sources are listed
    KillFile,     // ... inside a file of several chunks
    KillCentral,  // ... in the middle of the central directory
    KillRename,   // ... after the test, before the archive is named
    ThreadStart,  // a compression thread cannot be started
    WorkerMemory, // a worker runs out of memory
    Deflate,      // deflate fails
};

struct FaultPlan {
    Fault fault = Fault::None;
    // How a Kill* point ends the process (on Windows, as a crash would). Never returns.
    std::function<void()> kill;

    bool Is(Fault f) const { return fault == f; }
    // Ends the process here when the plan names this point.
    void Reach(Fault point) const {
        if (fault == point && kill)
            kill();
    }
};

} // namespace archiver
