// The newest earlier archive of a series, held open while a run takes unchanged files from it:
// its central directory read once, each entry's record of the file it was made from, and its
// entries' bytes copied or checked on demand. Nothing of it is ever written.
#pragma once

#include "core/Output.h"
#include "core/space/Space.h"
#include "core/zip/Taken.h"
#include "core/zip/ZipDirectory.h"
#include "core/zip/ZipRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace archiver {

// One file entry of the earlier archive; its name is kept in the archive's pool (NameOf), so
// that an archive of many small files costs little memory.
struct EarlierEntry {
    std::uint64_t nameAt = 0;
    std::uint32_t nameLength = 0;
    StoredData data;
    EntryRecord record;
    std::uint32_t attributes = 0; // the MS-DOS attributes it was stored with
};

// An entry that is not a file with a record: a folder, or a file stored without one.
struct OtherEntry {
    std::string name;
    std::uint32_t attributes = 0;
};

class EarlierArchive : public StoredEntries {
public:
    // Reads the central directory of an open archive; null when it does not read whole (no end
    // records, a central directory cut or damaged).
    static std::unique_ptr<EarlierArchive> Read(std::unique_ptr<StoredArchive> file,
                                                std::wstring path);

    // The newest archive of the series in `folder` (by the time in its mark) whose central
    // directory reads; one that does not is passed over for the next newest (named in
    // `passedOver`). Null when there is none.
    static std::unique_ptr<EarlierArchive>
    NewestOfSeries(BackupFolder& store, const std::wstring& folder, const std::wstring& prefix,
                   const std::wstring& dateFormat, std::vector<std::wstring>& passedOver);

    const std::wstring& Path() const { return path_; }
    // The scan's facts of it (its mark's time); set when found by NewestOfSeries.
    const SeriesArchive& Series() const { return series_; }
    // Its file, for a read through the whole archive.
    StoredArchive& File() { return *file_; }
    // Every entry the central directory holds.
    std::uint64_t EntryCount() const { return entryCount_; }
    const std::vector<EarlierEntry>& Entries() const { return entries_; }
    // The entries that Entries() does not hold, sorted by name.
    const std::vector<OtherEntry>& Others() const { return others_; }
    // The file entry of that name that carries a record; null if none.
    const EarlierEntry* Find(std::string_view name) const;
    std::string_view NameOf(const EarlierEntry& entry) const {
        return std::string_view(names_).substr(static_cast<std::size_t>(entry.nameAt),
                                               entry.nameLength);
    }

    // Frees the central directory read (Entries, Find and NameOf then know nothing); the
    // archive stays open for CopyData and Sound.
    void Release();

    // Appends the data of the entry `name`, as stored, to `out`. False when the entry is damaged:
    // it overlaps another entry or the central directory, its local header differs from its
    // central one in a field both hold (the name, flags, method, CRC-32, sizes), or it cannot be
    // read.
    bool CopyData(std::string_view name, const StoredData& data, ArchiveOutput& out,
                  const std::function<void(std::uint64_t)>& copied) override;
    // Whether the entry is sound: where it lies and its local header as for CopyData, and its
    // data inflates to its size and CRC-32.
    bool Sound(std::string_view name, const StoredData& data);

private:
    EarlierArchive(std::unique_ptr<StoredArchive> file, std::wstring path)
        : file_(std::move(file)), path_(std::move(path)), window_(*file_) {}
    bool ReadDirectory();
    // Where the entry's data starts; false when it is damaged (see CopyData).
    bool DataStart(std::string_view name, const StoredData& data, std::uint64_t& start);

    // Where an entry of the directory lies at the least (its local header named as its central
    // one, and its data), and whether it overlaps no other entry and not the directory.
    struct Span {
        std::uint64_t start, end;
        bool clear;
    };

    std::unique_ptr<StoredArchive> file_;
    std::wstring path_;
    SeriesArchive series_;
    std::uint64_t entryCount_ = 0;
    ArchiveWindow window_;              // entries are read in order
    std::vector<EarlierEntry> entries_; // sorted by name
    std::vector<OtherEntry> others_;
    std::string names_;                 // every entry's name, one after another
    std::vector<Span> layout_;          // every entry's, by start; kept by Release
    std::uint64_t directoryOffset_ = 0;
};

} // namespace archiver
