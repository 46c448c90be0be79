// One archiver run on Windows: checks the arguments, lists the sources, writes the archive under
// a temporary name and gives it its final name only when it is complete.
#pragma once

#include "Options.h"
#include "ZipRecords.h"
#include "core/ArchiverConfig.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace archiver {

// Shared between the archiving thread and the progress window.
class Progress {
public:
    std::atomic<uint64_t> bytesDone{0};
    std::atomic<uint64_t> totalBytes{0};
    std::atomic<uint64_t> filesListed{0};
    std::atomic<bool> listing{true};
    std::atomic<bool> waiting{false}; // for another run writing into the same folder
    std::atomic<bool> cancel{false};

    void setCurrent(const std::wstring& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        current_ = name;
    }
    std::wstring current() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return current_;
    }

private:
    mutable std::mutex mutex_;
    std::wstring current_;
};

struct RunSettings {
    int threads = 0; // compression threads; 0 = one per processor (both capped)
    int level = 6;   // deflate level
    ZipLimits limits;
    ArchiverConfig config; // the administrator's rule for the destination's space
    // Testing only (ARCHIVER_TEST_FAULT): "kill-listing", "kill-file", "kill-central" and
    // "kill-rename" end the process there as a crash would; "thread", "memory" and "deflate"
    // make a thread fail to start, a worker run out of memory, deflate fail.
    std::wstring fault;
};

// A file or folder that is not in the archive, and why.
struct LeftOut {
    enum Why { CannotOpen, CannotRead, CannotList, NameTooLong, NameInvalid };
    std::wstring path;
    Why why = CannotOpen;
    unsigned long error = 0; // the system's error, for the first three
};

// "path: reason", in English for stderr or in Portuguese for the window and the archive comment.
std::wstring describe(const LeftOut& item, bool portuguese);

struct RunResult {
    int exitCode = ExitOk;
    std::wstring message;     // what went wrong, naming the file; empty on success
    std::wstring shown;       // the same for the user, in Portuguese
    std::wstring archivePath; // the archive made, on success
    uint64_t files = 0;
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
    double testSeconds = 0;            // the test of the written archive
    std::vector<LeftOut> leftOut;      // could not be read, or a name that cannot be stored
    std::vector<std::wstring> changed; // changed while being read; stored as read
    std::wstring excludedFolder;       // the archive's folder, left out of a source holding it
    std::vector<std::wstring> earlierArchives; // earlier archives in a source that is that folder
    std::vector<std::wstring> deleted; // earlier archives deleted to make room, in that order
    bool refusedForSpace = false;      // the archive would not fit: nothing written or deleted
    uint64_t estimate = 0;             // the size the archive was expected to have
    bool freeKnown = false;
    uint64_t freeAfter = 0;        // free on the destination once the archive was named
    std::wstring historyPath;      // where the run's line went; empty when nowhere
    bool historyElsewhere = false; // it went to the machine-wide one: the destination refused it
    // Milliseconds from the start of the run to the end of each phase, for ARCHIVER_STATS.
    uint64_t listedMs = 0, writtenMs = 0, finishedMs = 0;
    // The space check: the folder's lock and the room made before writing, and the free-space
    // questions while writing (how many, and their seconds).
    uint64_t spaceMs = 0, spaceQueries = 0;
    double spaceQuerySeconds = 0;
    uint64_t runCpuMs = 0; // CPU time of the thread that ran it, the workers not included
};

// Ends the process at the named point of a run when the test hook asks for it.
void crashPoint(const RunSettings& settings, const wchar_t* point);

RunResult runArchiver(const Options& options, const RunSettings& settings, Progress& progress);

} // namespace archiver
