// What a run asks of its destination besides the archive itself: the volume's space and file
// system, the folder's lock, the earlier archives in it, and the history file; and the room made
// for the new archive before anything is written. The Windows implementations are
// windows/WinVolume and windows/WinBackupFolder; tests use the fakes in tests/archiver.
#pragma once

#include "core/zip/ZipDirectory.h"
#include "core/Outcome.h"
#include "core/space/SpaceRules.h"
#include "core/SystemErrors.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace archiver {

// The file that locks a destination folder while a run writes into or deletes from it.
constexpr const wchar_t* FolderLockName = L"~backup em andamento.lock";

struct VolumeFacts {
    bool known = false;          // the free space and size could be asked
    std::uint64_t freeBytes = 0; // free for this user (quotas included)
    std::uint64_t totalBytes = 0;
    std::wstring fileSystem; // "NTFS", "FAT32", ...; empty when it cannot be asked
};

class Volume {
public:
    virtual ~Volume() = default;
    // The volume that holds `folder` (any folder on it, ending in '\').
    virtual VolumeFacts Query(const std::wstring& folder) = 0;
    // Its free space alone, asked while the archive is written; false when it cannot be known.
    virtual bool FreeBytes(const std::wstring& folder, std::uint64_t& freeBytes) = 0;
};

// An earlier archive held open: others may read it, nobody may write or delete it meanwhile.
class StoredArchive : public ArchiveBytes {
public:
    // Deletes the file through this handle (it goes when the handle closes). 0 or the error.
    virtual SystemError Delete() = 0;
    // The reads that follow yield to the user's programs as the run's own files do, where the run
    // was asked to (a whole archive read through); nothing where they cannot.
    virtual void YieldReads() {}
};

class BackupFolder {
public:
    virtual ~BackupFolder() = default;
    // Locks `folder` (ending in '\') against other runs until Unlock or the end of the process,
    // in any way it ends. Waits while another run holds it, calling `waiting` once when the wait
    // begins. Returns 0, errors::Cancelled when `cancel` is set while waiting, or the error when
    // the lock cannot be made at all (a folder that cannot be written).
    virtual SystemError Lock(const std::wstring& folder, const std::atomic<bool>& cancel,
                             const std::function<void()>& waiting) = 0;
    virtual void Unlock() = 0;
    // The names of the plain files in `folder` (no folders, no links).
    virtual std::vector<std::wstring> FileNames(const std::wstring& folder) = 0;
    // Opens a file of the folder to read its end, and with `forDeleting` to delete it.
    virtual SystemError OpenArchive(const std::wstring& path, bool forDeleting,
                                    std::unique_ptr<StoredArchive>& file) = 0;
    // Makes the history file at `path` what AppendHistoryLine makes of it with `line`, while no
    // other run can write it (a run that finds it taken waits a while). 0 or the error.
    virtual SystemError AppendHistory(const std::wstring& path, const std::string& line) = 0;
    // The machine-wide folder of the archiver's files ("C:\ProgramData\Backup", no trailing
    // '\'), made if missing; empty when it cannot be asked.
    virtual std::wstring MachineFolder() = 0;
};

// The files of `folder` that the archive argument's file part `prefix` and the -ag `dateFormat`
// name and that carry this archiver's mark. Anything else, including a ZIP without the mark and
// a file that cannot be read, is left alone.
std::vector<SeriesArchive> ScanSeries(BackupFolder& store, const std::wstring& folder,
                                      const std::wstring& prefix, const std::wstring& dateFormat);

// Deletes `archive` if the file of that name still carries the mark and the size it was found
// with. Returns 0, or why nothing was deleted.
SystemError DeleteIfStillOurs(BackupFolder& store, const std::wstring& folder,
                              const SeriesArchive& archive);

struct Room {
    VolumeFacts volume;
    std::uint64_t reserve = 0;
    std::uint64_t maxFileBytes = NoFileSizeLimit;
};

// Estimates the archive from the series' newest archive (or the listed bytes) and checks it
// against the free space less the reserve and the file system's limit. When it does not fit,
// deletes the series' old archives that may go, oldest first, until it does (each added to
// result.deleted), if the settings allow; when even that would not make room it deletes nothing
// and fails with exit 4 (result.refusedForSpace set). Called with the folder's lock held.
Room MakeRoom(Volume& volume, BackupFolder& store, const std::wstring& folder,
              const std::wstring& prefix, const std::wstring& dateFormat, std::uint64_t listedBytes,
              std::uint64_t listedEntries, const ArchiverConfig& config, std::int64_t nowUtc,
              RunResult& result);

// The free space of one folder's volume, for the watch while writing.
class FolderSpace : public VolumeSpace {
public:
    FolderSpace(Volume& volume, std::wstring folder)
        : volume_(volume), folder_(std::move(folder)) {}
    bool FreeBytes(std::uint64_t& freeBytes) override {
        return volume_.FreeBytes(folder_, freeBytes);
    }

private:
    Volume& volume_;
    std::wstring folder_;
};

} // namespace archiver
