// Where the archive goes, in two layers: ArchiveFile is the file on disk under a temporary name
// (windows/OutputFile; tests use an in-memory one), and ArchiveOutput is what the ZIP writer
// writes to. BufferedOutput puts one on the other; a layer that watches what the file is told,
// such as the space rules' (core/space/SpaceRules.h), is an ArchiveFile over another one.
#pragma once

#include "core/SystemErrors.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace archiver {

// A write that failed; the run turns it into its message, naming the archive's folder.
struct WriteError {
    SystemError error;
};

// The archive's file, unbuffered: every call goes to disk.
class ArchiveFile {
public:
    virtual ~ArchiveFile() = default;

    virtual std::uint64_t Size() const = 0;
    // Appends; throws WriteError.
    virtual void Append(const void* data, std::size_t length) = 0;
    // Overwrites bytes inside the file (offset + length <= Size()); throws WriteError.
    virtual void Overwrite(std::uint64_t offset, const void* data, std::size_t length) = 0;
    // Drops everything from `size` on; throws WriteError.
    virtual void Truncate(std::uint64_t size) = 0;
    // Makes what was written durable; throws WriteError.
    virtual void Flush() = 0;
    // Reads back exactly `length` bytes; false if it cannot. Several threads may read at once.
    virtual bool ReadAt(std::uint64_t offset, void* buffer, std::size_t length) = 0;
    // Gives the finished archive the name `fileName` in `folder`, never replacing a file. Returns
    // 0, or the error (errors::AlreadyExists when the name is taken: the archive is then still
    // unnamed, and another name may be tried).
    virtual SystemError KeepAs(const std::wstring& folder, const std::wstring& fileName) = 0;
};

// An ArchiveFile that passes every call on to another one; a layer overrides what it watches.
class FileLayer : public ArchiveFile {
public:
    explicit FileLayer(ArchiveFile& next) : next_(next) {}
    std::uint64_t Size() const override { return next_.Size(); }
    void Append(const void* data, std::size_t length) override { next_.Append(data, length); }
    void Overwrite(std::uint64_t offset, const void* data, std::size_t length) override {
        next_.Overwrite(offset, data, length);
    }
    void Truncate(std::uint64_t size) override { next_.Truncate(size); }
    void Flush() override { next_.Flush(); }
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t length) override {
        return next_.ReadAt(offset, buffer, length);
    }
    SystemError KeepAs(const std::wstring& folder, const std::wstring& fileName) override {
        return next_.KeepAs(folder, fileName);
    }

protected:
    ArchiveFile& next_;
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
    // As ArchiveFile::KeepAs, after FlushToDisk.
    virtual SystemError KeepAs(const std::wstring& folder, const std::wstring& fileName) = 0;
};

// Small writes gathered into appends of `bufferSize` bytes; patches of headers still in the
// buffer cost no call to the file.
class BufferedOutput : public ArchiveOutput {
public:
    static constexpr std::size_t DefaultBufferSize = 1u << 20;
    explicit BufferedOutput(ArchiveFile& file, std::size_t bufferSize = DefaultBufferSize);

    std::uint64_t Position() const override { return file_.Size() + buffer_.size(); }
    using ArchiveOutput::Write;
    void Write(const void* data, std::size_t length) override;
    void Patch(std::uint64_t offset, const std::string& bytes) override;
    void Rewind(std::uint64_t offset) override;
    void FlushToDisk() override;
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t length) override {
        return file_.ReadAt(offset, buffer, length);
    }
    SystemError KeepAs(const std::wstring& folder, const std::wstring& fileName) override {
        return file_.KeepAs(folder, fileName);
    }

private:
    void Flush();

    ArchiveFile& file_;
    std::size_t bufferSize_;
    std::vector<char> buffer_;
};

class Destination {
public:
    virtual ~Destination() = default;
    // Creates a new file; fails with errors::FileExists when the name is taken. Unless it is kept,
    // the file is gone when it is destroyed, and also when the process is killed.
    virtual SystemError Create(const std::wstring& path, std::unique_ptr<ArchiveFile>& file) = 0;
    // Deletes the temporary files that killed runs left in `folder` (only those of processes that
    // no longer run).
    virtual void SweepTemporaries(const std::wstring& folder) = 0;
    // This process's id, which temporary names carry.
    virtual std::uint32_t ProcessId() = 0;
};

} // namespace archiver
