// The checkpoints of the archiver's test build and of the unit tests: a plan of where a run fails
// and how slowly it reads. Set before a run, read by its threads.
#pragma once

#include "core/Checkpoint.h"

#include <functional>
#include <string>

namespace archiver::testbuild {

enum class Fault {
    None,
    KillListing,  // the process ends while the sources are listed
    KillFile,     // ... inside a file of several chunks
    KillCentral,  // ... in the middle of the central directory
    KillRename,   // ... after the test, before the archive is named
    ThreadStart,  // a compression thread cannot be started
    WorkerMemory, // a worker runs out of memory
    Deflate,      // deflate fails
    CrashFile,    // the run's thread crashes inside a file of several chunks
    EscapeRead,   // the reader thread throws what nothing catches, after a chunk was read
    CopyTaken,    // every file the earlier archive holds is copied from it, none compressed
                  // again, however fast the compressor (for tests of what is taken)
};

// What EscapeRead throws: no code of the run knows it.
struct Escaped {};

struct FaultPlan {
    Fault fault = Fault::None;
    // How a Kill* point ends the process. Never returns.
    std::function<void()> kill;
    // How CrashFile crashes, as a fault of the program's own would (an access violation).
    std::function<void()> crash;
    // Called each time a chunk of a file has been read: a test build's throttle, a unit test's
    // hand on the run.
    std::function<void()> chunkRead;
    // Called each time a chunk of a file of several has been written and more follow: the test
    // build's hold, which keeps the run inside that file until a test lets it go.
    std::function<void()> insideFile;
};

// The plan every checkpoint follows from now on; an empty plan does nothing, as the shipped
// program's checkpoints.
void SetFaultPlan(FaultPlan plan);

// The fault of a name as ARCHIVER_TEST_FAULT gives it ("kill-listing", "kill-file",
// "kill-central", "kill-rename", "thread", "memory", "deflate", "crash-file", "escape-read",
// "copy-taken");
// None for any other.
Fault FaultNamed(const std::wstring& name);

} // namespace archiver::testbuild
