// Fakes of what the archiver's core asks of the system: a file system in memory (folders, links
// that loop, files that fail to open with a given error, files that change between open and
// read), an in-memory destination folder that can run out of room, with its volume, its lock,
// its earlier archives and its history, and a fixed clock.
#pragma once

#include "core/Clock.h"
#include "core/FileSystem.h"
#include "core/Output.h"
#include "core/space/Space.h"

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace archiver::fake {

// 2021-03-04 05:06:08 UTC in FILETIME ticks.
constexpr std::int64_t SomeTime = 132593079680000000;

class FakeFileSystem : public FileSystem {
public:
    // Paths are written as on Windows, "C:\Dados\a.txt"; parents must exist before children.
    void AddFolder(const std::wstring& path, std::int64_t modified = SomeTime);
    void AddFile(const std::wstring& path, std::string content, std::int64_t modified = SomeTime,
                 std::uint32_t attributes = attributes::Archive);
    // A link to a folder: listed as a folder that is a reparse point; its identity is the
    // target's, as opening a link opens what it points to.
    void AddLink(const std::wstring& path, const std::wstring& target);
    // The last-access and creation times of a file or folder (0 until set, as on a file system
    // that keeps none).
    void SetTimes(const std::wstring& path, std::int64_t accessed, std::int64_t created);
    void FailOpen(const std::wstring& path, SystemError error);
    void FailList(const std::wstring& path, SystemError error);
    // Once opened, the file holds `content` instead: reads see it, and it reports a change.
    void ChangeAfterOpen(const std::wstring& path, std::string content);
    // A file's metadata, as listed and opened, to change (files get a change time equal to
    // their last-write time, a file ID of their own and volume serial 7 when added).
    FileInfo& InfoOf(const std::wstring& path);
    // Its content, to change without changing its metadata.
    std::string& ContentOf(const std::wstring& path);
    void Remove(const std::wstring& path);
    // How many times each file was opened, by path as opened (files are opened on the run's
    // threads: read it once the run is over).
    std::map<std::wstring, int> opens;
    // Told of each open before it is made, on the thread that opens: a test's hand on the run's
    // readers, which may hold them there.
    std::function<void(const std::wstring& path)> opening;

    std::wstring FullPath(const std::wstring& path) override;
    SystemError Describe(const std::wstring& path, FileInfo& info) override;
    SystemError List(const std::wstring& folder, std::vector<FolderEntry>& entries) override;
    bool Identity(const std::wstring& path, FolderId& id) override;
    SystemError Open(const std::wstring& path, std::unique_ptr<SourceFile>& file) override;
    bool SameName(const std::wstring& a, const std::wstring& b) override;

    // Every folder whose identity was asked for, as asked.
    std::vector<std::wstring> identitiesAsked;

    struct Node {
        FileInfo info;
        std::string content;
        std::wstring linkTarget;
        SystemError openError = 0, listError = 0;
        bool changes = false;
        std::string changedContent;
        std::uint64_t index = 0;
    };

private:
    Node* Find(const std::wstring& path);
    std::map<std::wstring, Node> nodes_; // by lower-case path without "\\?\"
    // For what Open changes. A file system assigned anew gets a lock of its own.
    struct Lock : std::mutex {
        Lock() = default;
        Lock(const Lock&) {}
        Lock& operator=(const Lock&) { return *this; }
    } openLock_;
    std::uint64_t nextIndex_ = 1;
};

// A destination folder in memory: files by full path; `room` bytes of space in all, which is
// also what its volume reports, less what the files take.
class FakeDestination : public Destination, public Volume, public BackupFolder {
public:
    SystemError Create(const std::wstring& path, std::unique_ptr<ArchiveFile>& file) override;
    void SweepTemporaries(const std::wstring&) override { ++sweeps; }
    std::uint32_t ProcessId() override { return 4242; }

    VolumeFacts Query(const std::wstring& folder) override;
    bool FreeBytes(const std::wstring& folder, std::uint64_t& freeBytes) override;

    SystemError Lock(const std::wstring& folder, const std::atomic<bool>& cancel,
                     const std::function<void()>& waiting) override;
    void Unlock() override { lockedFolder.clear(); }
    std::vector<std::wstring> FileNames(const std::wstring& folder) override;
    SystemError OpenArchive(const std::wstring& path, bool forDeleting,
                            std::unique_ptr<StoredArchive>& file) override;
    SystemError AppendHistory(const std::wstring& path, const std::string& line) override;
    std::wstring MachineFolder() override { return machineFolder; }

    std::uint64_t Used() const;

    std::map<std::wstring, std::string> files; // named (kept) and unnamed ones alike
    std::uint64_t room = ~0ull;
    int sweeps = 0;
    // The volume.
    bool volumeKnown = true;
    std::uint64_t volumeBytes = 100ull << 30;
    std::wstring fileSystem = L"NTFS";
    int freeQueries = 0;
    // The lock: held by another run (which ends at once unless this one is cancelled meanwhile),
    // or failing with an error; the folder held now.
    bool heldElsewhere = false;
    SystemError lockError = 0;
    std::wstring lockedFolder;
    // Files that cannot be opened (in use), or deleted; files another process puts in place,
    // with this content, between the scan and the open for deleting.
    std::set<std::wstring> inUse, undeletable;
    // Told of each read of an archive opened through OpenArchive.
    std::function<void(const std::wstring& path, std::uint64_t offset)> archiveRead;
    std::map<std::wstring, std::string> replacedBeforeDeleting;
    // History files that cannot be written.
    std::set<std::wstring> historyRefused;
    std::wstring machineFolder = L"C:\\ProgramData\\Backup";
};

class FixedClock : public Clock {
public:
    LocalTime Now() override { return now; }
    // `now` at UTC-3.
    std::int64_t UtcNow() override { return utcNow; }
    std::uint64_t Milliseconds() override { return ms += 1; }
    bool LocalOffset(std::int64_t, std::int64_t& offset) override {
        offset = offsetTicks;
        return true;
    }

    LocalTime now{2026, 12, 16, 14, 5, 0};
    std::int64_t utcNow = 134419143000000000;
    std::uint64_t ms = 0;
    std::int64_t offsetTicks = -3ll * 3600 * 10000000; // UTC-3
};

} // namespace archiver::fake
