// Where the archive goes: a file under a temporary name that is written, patched, read back and
// then given its final name. The Windows implementation is windows/OutputFile (deleted by the
// system unless it is kept); tests use an in-memory one.
#pragma once

#include "core/SystemErrors.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace archiver {

// A write that failed; the run turns it into its message, naming the archive's folder.
struct WriteError {
    SystemError error;
};

// Told before the output grows the file on disk: `position` is the file's size then, `length`
// what the write adds. It stops the write by throwing. The space rules watch the destination so.
class WriteWatch {
public:
    virtual ~WriteWatch() = default;
    virtual void BeforeGrowing(std::uint64_t position, std::uint64_t length) = 0;
};

class ArchiveOutput {
public:
    virtual ~ArchiveOutput() = default;

    virtual std::uint64_t Position() const = 0;
    // Appends; throws WriteError.
    virtual void Write(const void* data, std::size_t length) = 0;
    void Write(const std::string& bytes) { Write(bytes.data(), bytes.size()); }
    // Overwrites bytes written earlier; throws WriteError.
    virtual void Patch(std::uint64_t offset, const std::string& bytes) = 0;
    // Drops everything written from `offset` on; throws WriteError.
    virtual void Rewind(std::uint64_t offset) = 0;
    // Writes out what is buffered and makes it durable; throws WriteError.
    virtual void FlushToDisk() = 0;
    // Reads back exactly `length` bytes written earlier (after FlushToDisk); false if it cannot.
    // Several threads may read at once.
    virtual bool ReadAt(std::uint64_t offset, void* buffer, std::size_t length) = 0;
    // Gives the finished archive the name `fileName` in `folder`, never replacing a file. Returns
    // 0, or the error (errors::AlreadyExists when the name is taken: the archive is then still
    // unnamed, and another name may be tried).
    virtual SystemError KeepAs(const std::wstring& folder, const std::wstring& fileName) = 0;
    // From now on every write that grows the file on disk first tells `watch`, which may stop it.
    virtual void Watch(WriteWatch& watch) = 0;
};

class Destination {
public:
    virtual ~Destination() = default;
    // Creates a new file; fails with errors::FileExists when the name is taken. Unless it is kept,
    // the file is gone when the output is destroyed, and also when the process is killed.
    virtual SystemError Create(const std::wstring& path, std::unique_ptr<ArchiveOutput>& out) = 0;
    // Deletes the temporary files that killed runs left in `folder` (only those of processes that
    // no longer run).
    virtual void SweepTemporaries(const std::wstring& folder) = 0;
    // This process's id, which temporary names carry.
    virtual std::uint32_t ProcessId() = 0;
};

} // namespace archiver
