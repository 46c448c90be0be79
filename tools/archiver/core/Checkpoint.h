// Points of a run where the archiver's test build steps in: to end the process there as a crash
// would, to make a step fail, or to read slowly. The shipped archiver.exe links
// core/NoCheckpoints.cpp, where passing a point does nothing; the test build and the unit tests
// link testbuild/FaultCheckpoints.cpp.
#pragma once

namespace archiver {

enum class Checkpoint {
    Listing,          // the second file has been listed
    InsideFile,       // a chunk of a file of several has been written, and more follow
    CentralDirectory, // half the central directory has been written
    BeforeRename,     // the archive has passed its test and has no final name yet
    ThreadStart,      // the second compression thread is about to be started
    WorkerMemory,     // a worker is about to compress a chunk past a file's first
    Deflate,          // ... the same point, for deflate itself
    ChunkRead,        // the reader has read a chunk of a file from the disk
    ClaimTaken,       // the compressor is about to claim a file the earlier archive holds
};

// Passes a point. The test build may end the process here (and then this never returns) or make
// the caller wait a moment; the shipped program returns at once.
void Pass(Checkpoint point);

// Whether the step at this point fails on purpose (ThreadStart, WorkerMemory, Deflate; at
// ClaimTaken the compressor leaves every such file to the writer to copy). Never in the shipped
// program.
bool FailsAt(Checkpoint point);

} // namespace archiver
