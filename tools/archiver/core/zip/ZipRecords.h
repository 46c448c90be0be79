// ZIP record layout: local and central headers, end records, and when ZIP64 forms are needed.
#pragma once

#include "core/FileSystem.h"

#include <cstdint>
#include <string>

namespace archiver {

// A value goes into the ZIP64 extra field (and its 32/16-bit field holds the 0xFFFFFFFF/0xFFFF
// marker) when it is >= the limit. The real limits are the field maxima; smaller ones are only
// used to exercise the ZIP64 forms on small archives.
struct ZipLimits {
    uint64_t max32 = 0xFFFFFFFFu;
    uint64_t max16 = 0xFFFFu;
};

enum : uint16_t { MethodStored = 0, MethodDeflated = 8 };

// Little-endian fields of a record read back.
inline std::uint16_t Le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t Le32(const std::uint8_t* p) {
    return Le16(p) | static_cast<std::uint32_t>(Le16(p + 2)) << 16;
}
inline std::uint64_t Le64(const std::uint8_t* p) {
    return Le32(p) | static_cast<std::uint64_t>(Le32(p + 4)) << 32;
}

// The records' signatures, as they stand in the file ("PK\3\4" ...).
constexpr uint32_t LocalHeaderSignature = 0x04034b50;
constexpr uint32_t CentralHeaderSignature = 0x02014b50;
constexpr uint32_t EndSignature = 0x06054b50;
constexpr uint32_t Zip64EndSignature = 0x06064b50;
constexpr uint32_t Zip64LocatorSignature = 0x07064b50;
// Extra field tags.
constexpr uint16_t TagZip64 = 0x0001;
constexpr uint16_t TagNtfs = 0x000A;
constexpr uint16_t TagTimestamp = 0x5455;
// This archiver's record of the file as it read it, in central headers only (see EntryRecord).
constexpr uint16_t TagSourceRecord = 0x4B42;

// The MS-DOS attributes an entry keeps: read-only, hidden, system, folder, archive.
constexpr uint32_t StoredAttributes = 0x37;

struct DosDateTime {
    uint16_t time = 0;
    uint16_t date = 0x21; // 1980-01-01
};

// MS-DOS date and time of a local time; times outside 1980..2107 are clamped to the range.
DosDateTime ToDosDateTime(int year, int month, int day, int hour, int minute, int second);

// A file's exact times in FILETIME ticks: 100 ns since 1601-01-01 UTC, as Windows keeps them.
struct FileTimes {
    int64_t modified = 0; // last write; 0 (or less) when unknown
    int64_t accessed = 0;
    int64_t created = 0;
    bool operator==(const FileTimes& o) const {
        return modified == o.modified && accessed == o.accessed && created == o.created;
    }
};

// What a run saw of a file when it read it, kept in the entry's central header so that the next
// run can tell whether the file is unchanged (TagSourceRecord). Two forms:
// - version 2, what this archiver writes: a version byte (2); the change time less the last-write
//   time, zigzag-coded, then the file ID's low 48 bits and its high 16 bits, each as an unsigned
//   LEB128 varint; and the volume serial number in 4 bytes, little-endian. It only stands for a
//   file recorded as stable, and its last write is the one of the same header's NTFS field, so it
//   is written only where that field is and the serial fits 32 bits; 8 to 25 bytes of data.
// - version 1, as earlier builds wrote it, and this one where version 2 cannot hold the file:
//   a version byte (1), a flags byte, then the last-write time and the change time (FILETIME
//   ticks, signed), the file ID and the volume serial number, each 8 bytes little-endian.
struct EntryRecord {
    enum : uint8_t { Present = 1, Stable = 2 };
    uint8_t flags = 0;
    int64_t modified = 0;
    int64_t changeTime = 0;
    uint64_t fileId = 0;
    uint64_t volumeSerial = 0;
};

struct ZipEntry {
    std::string name; // UTF-8, '/' between folders, folders end in '/'
    bool directory = false;
    uint16_t method = MethodStored;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint64_t localHeaderOffset = 0;
    DosDateTime modified; // the last write in local time, 2 s steps, clamped to 1980..2107
    // The exact times. The central header carries them whole in the NTFS field (0x000A) when the
    // last write is known; the local header the last write's seconds in the extended timestamp
    // field (0x5455) when they fit it: from 1970-01-01 to 2038-01-19 03:14:07 UTC. The readers
    // that read times from local headers (Info-ZIP's unzip, libarchive) read no NTFS field, and
    // the ones that read the central directory (7-Zip) take the NTFS field over the timestamp,
    // so each field is in the one header where it is read. The timestamp's seconds are signed by
    // its definition, but libarchive and 7-Zip read them unsigned (a time of 1965 came back as
    // 2101), so a time before 1970 is left to the NTFS field and the MS-DOS time.
    FileTimes times;
    uint32_t externalAttrs = 0; // MS-DOS attributes in the low byte
    bool zip64Local = false;    // the local header carries a ZIP64 extra field with both sizes
    bool recordStable = false;  // the file was stable when read (see RecordOf)
    // The file as listed, whose record the central header carries (RecordOf); none when null.
    // It must outlive the writing of the central header.
    const FileInfo* recordOf = nullptr;
};

// The record a new entry keeps of its file as listed; none (not Present) when the listing gives
// no change time or file ID.
EntryRecord RecordOf(const FileInfo& listed, bool stable);

// The record's extra field (tag, length, data) for an entry whose NTFS field holds `times`: the
// shortest form that holds it exactly; empty when the record is not Present or not Stable (the
// next run could take nothing by it).
std::string SourceRecordExtra(const EntryRecord& record, const FileTimes& times);
// The record among a central header's extra fields `extra` (both versions); false when there is
// none, it is damaged, or it is of version 2 and the header has no NTFS field.
bool ReadSourceRecord(const uint8_t* extra, size_t length, EntryRecord& record);

// Whether the local header of a file of `plannedSize` bytes must carry ZIP64 sizes. It is written
// before the data is compressed, so it allows for the largest growth deflate can give.
bool LocalNeedsZip64(uint64_t plannedSize, const ZipLimits& limits);

// An entry's header: the local one before its data, the central one in the directory; one
// layout, the central header's fixed fields being a superset. The local header's length depends
// only on the name, zip64Local and the last write, so a header written before the data can be
// rewritten in place with the final CRC and sizes.
enum class HeaderKind { Local, Central };
std::string Header(HeaderKind kind, const ZipEntry& entry, const ZipLimits& limits);
inline std::string LocalHeader(const ZipEntry& entry, const ZipLimits& limits) {
    return Header(HeaderKind::Local, entry, limits);
}
inline std::string CentralHeader(const ZipEntry& entry, const ZipLimits& limits) {
    return Header(HeaderKind::Central, entry, limits);
}

// The end of central directory record, preceded by the ZIP64 end record and its locator when the
// count, the central directory size or its offset does not fit. `centralOffset + centralSize`
// must be where these records start. `comment` (UTF-8) is the archive's comment, cut to 65,535
// bytes.
std::string EndRecords(uint64_t entryCount, uint64_t centralOffset, uint64_t centralSize,
                       const ZipLimits& limits, const std::string& comment = {});

// The times of an NTFS field (0x000A, tag 1) among the extra fields `extra` of a header; false
// when there is none or it is too short.
bool ReadNtfsTimes(const std::string& extra, FileTimes& times);

// Whether a name fits the 16-bit length field of the headers.
inline bool NameFits(const std::string& utf8Name) {
    return utf8Name.size() <= 0xFFFF;
}

} // namespace archiver
