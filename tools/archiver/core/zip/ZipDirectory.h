// Reading a ZIP file's structure: its bytes, a window over them, its end records, its central
// directory one entry at a time, and an entry's local header against its central one. The test of
// a written archive, the mark's reader and the earlier archive all read through this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace archiver {

class ArchiveBytes {
public:
    virtual ~ArchiveBytes() = default;
    virtual uint64_t Size() const = 0;
    // Reads exactly `length` bytes at `offset`; false if they cannot be read.
    virtual bool ReadAt(uint64_t offset, void* buffer, size_t length) = 0;
};

// A window of the file, read at once: headers and small entries that follow one another cost no
// read of their own (each read is a system call, under Wine a slow one). The writer's parts hold
// 1 MiB of a file each and deflate to at most a little more, so the window holds a whole part.
class ArchiveWindow {
public:
    static constexpr size_t Size = (1u << 20) + 64 * 1024;

    explicit ArchiveWindow(ArchiveBytes& bytes) : bytes_(bytes) {}

    ArchiveBytes& Bytes() { return bytes_; }
    // Exactly `length` bytes at `offset` into `into`, through the window (a read as long as the
    // window or longer goes straight to the file); false past the end or when they do not read.
    bool Read(uint64_t offset, void* into, size_t length);
    // The bytes at `offset`, `length` of them (at most Size), in the window; null past the end or
    // when they do not read. Valid until the next Read or View.
    const uint8_t* View(uint64_t offset, size_t length);
    // Makes the window hold `length` bytes at `offset` (at most Size) when it does not, reading
    // no more than that (at least MinFill): for reads out of the file's order, where a whole
    // window would read bytes nobody asks for. False when they do not read.
    bool Prepare(uint64_t offset, size_t length);
    static constexpr size_t MinFill = 64 * 1024;

private:
    bool Fill(uint64_t offset, size_t length = Size);

    ArchiveBytes& bytes_;
    std::vector<uint8_t> window_;
    uint64_t start_ = 0;
    size_t length_ = 0;
};

// What the end records say: the central directory and the archive's comment.
struct ZipEnd {
    uint64_t entries = 0;
    uint64_t directoryOffset = 0;
    uint64_t directorySize = 0;
    uint64_t endRecordsAt = 0; // the ZIP64 end record, or the end record when there is none
    std::string comment;       // as stored (UTF-8 when this archiver wrote it)
};

enum class EndProblem {
    None,
    CannotRead,        // the file's end
    NoEndRecord,       // none whose comment ends the file
    NoZip64Locator,    // the end record's fields overflow and no locator precedes it
    CannotReadZip64End,
    NoZip64End,        // not where the locator says, or not before the locator
    DirectoryMisplaced, // the central directory does not end where the end records begin
    SeveralDisks,       // a disk number other than the first, or more than one disk
};

// Reads the end records: the end record nearest the end whose comment reaches exactly to the end
// of the file, and the ZIP64 end record through its locator when the end record's fields
// overflow. The central directory must end where the end records begin, and nothing may claim a
// second disk.
EndProblem ReadZipEnd(ArchiveWindow& window, ZipEnd& end);

// The fields an entry's local header repeats from its central one.
struct EntryFields {
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
};

// One central header; its name and extra fields lie in the window, valid until its next use.
struct CentralEntry {
    uint64_t number = 0; // from 1
    EntryFields fields;
    uint64_t localHeaderOffset = 0;
    uint32_t externalAttributes = 0;
    std::string_view name;
    const uint8_t* extra = nullptr;
    size_t extraLength = 0;
};

// The central directory read a header at a time, in order: a directory of many small files is
// megabytes, and no copy of it is kept.
class CentralDirectory {
public:
    enum Status { Entry, End, CannotRead, Damaged, Zip64Short };

    CentralDirectory(ArchiveWindow& window, const ZipEnd& end)
        : window_(window), entries_(end.entries), offset_(end.directoryOffset),
          size_(end.directorySize) {}
    // The next entry into `entry`; End after the last. Damaged when a header is not one or runs
    // past the directory; Zip64Short when its ZIP64 field lacks a value it should hold (`entry`
    // then has its number and name).
    Status Next(CentralEntry& entry);

private:
    ArchiveWindow& window_;
    uint64_t entries_, offset_, size_;
    uint64_t read_ = 0;
    uint64_t at_ = 0; // within the directory
};

// The data of the extra field `tag` among a header's extra fields; false when there is none or
// the fields run past their end.
bool FindExtraField(const uint8_t* extra, size_t length, uint16_t tag, const uint8_t*& data,
                    uint16_t& dataLength);

enum class LocalProblem {
    None,
    CannotRead,
    Missing,  // no local header signature where the central entry says
    Name,     // it names another entry
    Zip64Short,
    Differs,  // a field (see LocalCheck::field) differs from the central entry's
};

struct LocalCheck {
    LocalProblem problem = LocalProblem::None;
    std::string otherName;    // for Name
    const char* field = "";   // for Differs: "method", "flags", "CRC", "compressed size", "size"
    uint64_t dataStart = 0;   // for None
};

// Compares the local header at `offset` with its central entry, `name` and `central`, in every
// field both hold: the name, the flags, the method, the CRC-32 and both sizes (those of its ZIP64
// field where it carries them). The writer never sets the data descriptor flag, so these fields
// are always in the local header itself.
LocalCheck CheckLocalHeader(ArchiveWindow& window, uint64_t offset, std::string_view name,
                            const EntryFields& central);

} // namespace archiver
