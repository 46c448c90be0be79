// What the archiver asks of the file system it reads from: a folder's entries, a file opened and
// read from start to end, a folder's identity, a path made full. The Windows implementation is
// windows/WinFileSystem; tests use the fake in tests/archiver.
#pragma once

#include "core/SystemErrors.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace archiver {

// MS-DOS attribute bits, as the system reports them and as a ZIP entry stores the low byte.
namespace attributes {
constexpr std::uint32_t ReadOnly = 0x01;
constexpr std::uint32_t Hidden = 0x02;
constexpr std::uint32_t System = 0x04;
constexpr std::uint32_t Directory = 0x10;
constexpr std::uint32_t Archive = 0x20;
constexpr std::uint32_t ReparsePoint = 0x400; // a junction or a link
} // namespace attributes

// A file's or folder's metadata. The times are in FILETIME ticks, 100 ns since 1601-01-01 UTC,
// as the system keeps them: last write, last access, creation (0 where a file system has none).
struct FileInfo {
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t accessed = 0;
    std::int64_t created = 0;
    // What tells an unchanged file from a rewritten one, where the volume keeps it (NTFS, ReFS):
    // the change time (FILETIME ticks; no program can set it back), the file's ID and the
    // volume's serial number. 0 where the volume or the call gives none.
    std::int64_t changeTime = 0;
    std::uint64_t fileId = 0;
    std::uint64_t volumeSerial = 0;

    bool HasIdentity() const { return changeTime != 0 && fileId != 0; }
    bool IsDirectory() const { return (attributes & attributes::Directory) != 0; }
    bool IsLink() const { return (attributes & attributes::ReparsePoint) != 0; }
};

struct FolderEntry {
    std::wstring name;
    FileInfo info;
};

// A folder's identity: the same whatever the spelling of its path (case, short names, "\\?\",
// trailing separators, "..").
struct FolderId {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FolderId& o) const { return volume == o.volume && index == o.index; }
};

// One file opened for reading, others still free to read, write and delete it.
class SourceFile {
public:
    virtual ~SourceFile() = default;
    // Size, time and attributes as they were when the file was opened.
    virtual const FileInfo& Info() const = 0;
    // Reads up to `length` bytes; fewer only at the end of the file. Returns 0 or the error.
    virtual SystemError Read(std::uint8_t* buffer, std::size_t length, std::size_t& got) = 0;
    // Whether the size or the last-write time now differ from when the file was opened.
    virtual bool ChangedSinceOpen() = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The full path of `path` in the form the other calls take (\\?\ on Windows, so that long
    // paths work). Empty if the path cannot be resolved.
    virtual std::wstring FullPath(const std::wstring& path) = 0;
    // The metadata of a file or folder, by path. Returns 0 or the error.
    virtual SystemError Describe(const std::wstring& path, FileInfo& info) = 0;
    // Every entry of a folder but "." and "..", in any order. A folder that is empty may answer
    // FileNotFound or NoMoreFiles. Returns 0 or the error.
    virtual SystemError List(const std::wstring& folder, std::vector<FolderEntry>& entries) = 0;
    // The identity of a folder; false if it cannot be learnt.
    virtual bool Identity(const std::wstring& path, FolderId& id) = 0;
    // Opens a file for reading. Returns 0 and the file, or the error.
    virtual SystemError Open(const std::wstring& path, std::unique_ptr<SourceFile>& file) = 0;
    // Whether two names of the same folder name the same file: as the file system compares them
    // (on Windows, ignoring case).
    virtual bool SameName(const std::wstring& a, const std::wstring& b) = 0;
};

} // namespace archiver
