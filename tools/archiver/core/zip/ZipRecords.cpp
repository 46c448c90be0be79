#include "core/zip/ZipRecords.h"

#include <algorithm>

namespace archiver {

namespace {

constexpr uint16_t FlagUtf8 = 1u << 11;
constexpr uint16_t VersionMadeBy = 63; // MS-DOS attributes, format version 6.3
constexpr uint16_t VersionDefault = 20;
constexpr uint16_t VersionZip64 = 45;

void Put16(std::string& out, uint64_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint64_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, (v >> 16) & 0xFFFF);
}
void Put64(std::string& out, uint64_t v) {
    Put32(out, v & 0xFFFFFFFFu);
    Put32(out, v >> 32);
}

uint64_t Field32(uint64_t v, const ZipLimits& limits) {
    return v >= limits.max32 ? 0xFFFFFFFFu : v;
}
uint64_t Field16(uint64_t v, const ZipLimits& limits) {
    return v >= limits.max16 ? 0xFFFFu : v;
}

constexpr int64_t TicksPerSecond = 10000000;
constexpr int64_t UnixEpochSeconds = 11644473600; // 1601-01-01 to 1970-01-01

// The extended timestamp field (Info-ZIP's "UT"), with the last-write time only, where its
// seconds since 1970 fit from 0 to INT32_MAX; nothing otherwise.
std::string TimestampExtra(const ZipEntry& e) {
    int64_t ticks = e.times.modified;
    int64_t seconds = ticks / TicksPerSecond - (ticks % TicksPerSecond < 0) - UnixEpochSeconds;
    std::string x;
    if (seconds < 0 || seconds > INT32_MAX)
        return x;
    Put16(x, TagTimestamp);
    Put16(x, 5);
    x += static_cast<char>(1); // modification time present
    Put32(x, static_cast<uint64_t>(seconds));
    return x;
}

// The NTFS field: 4 reserved bytes, then attribute 1 of 24 bytes, the last-write, last-access
// and creation times as FILETIMEs. Written when the last write is known.
std::string NtfsExtra(const ZipEntry& e) {
    std::string x;
    if (e.times.modified <= 0)
        return x;
    Put16(x, TagNtfs);
    Put16(x, 32);
    Put32(x, 0);
    Put16(x, 1);
    Put16(x, 24);
    for (int64_t t : {e.times.modified, e.times.accessed, e.times.created})
        Put64(x, static_cast<uint64_t>(std::max<int64_t>(t, 0)));
    return x;
}

} // namespace

DosDateTime ToDosDateTime(int year, int month, int day, int hour, int minute, int second) {
    DosDateTime d;
    if (year < 1980)
        return d;
    if (year > 2107) {
        year = 2107, month = 12, day = 31, hour = 23, minute = 59, second = 58;
    }
    d.date = static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
    d.time = static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
    return d;
}

bool LocalNeedsZip64(uint64_t plannedSize, const ZipLimits& limits) {
    // zlib's worst case is about 0.03% plus a few bytes per chunk; allow 1/256 plus a margin.
    return plannedSize + (plannedSize >> 8) + 64 >= limits.max32;
}

std::string Header(HeaderKind kind, const ZipEntry& e, const ZipLimits& limits) {
    const bool central = kind == HeaderKind::Central;
    // A local header carries ZIP64 sizes when it was planned so; the central one also when the
    // sizes turned out large, and the offset when the entry starts far in.
    bool sizes64 = e.zip64Local || (central && (e.uncompressedSize >= limits.max32 ||
                                                e.compressedSize >= limits.max32));
    bool offset64 = central && e.localHeaderOffset >= limits.max32;
    std::string extra;
    if (sizes64 || offset64) {
        std::string z;
        if (sizes64) {
            Put64(z, e.uncompressedSize);
            Put64(z, e.compressedSize);
        }
        if (offset64)
            Put64(z, e.localHeaderOffset);
        Put16(extra, TagZip64);
        Put16(extra, z.size());
        extra += z;
    }
    if (central) {
        extra += NtfsExtra(e);
        if (e.recordOf)
            extra += SourceRecordExtra(RecordOf(*e.recordOf, e.recordStable), e.times);
    } else {
        extra += TimestampExtra(e);
    }

    std::string h;
    Put32(h, central ? CentralHeaderSignature : LocalHeaderSignature);
    if (central)
        Put16(h, VersionMadeBy);
    Put16(h, sizes64 || offset64 ? VersionZip64 : VersionDefault);
    Put16(h, FlagUtf8);
    Put16(h, e.method);
    Put16(h, e.modified.time);
    Put16(h, e.modified.date);
    Put32(h, e.crc);
    Put32(h, sizes64 ? 0xFFFFFFFFu : Field32(e.compressedSize, limits));
    Put32(h, sizes64 ? 0xFFFFFFFFu : Field32(e.uncompressedSize, limits));
    Put16(h, e.name.size());
    Put16(h, extra.size());
    if (central) {
        Put16(h, 0); // comment length
        Put16(h, 0); // disk number
        Put16(h, 0); // internal attributes
        Put32(h, e.externalAttrs);
        Put32(h, offset64 ? 0xFFFFFFFFu : e.localHeaderOffset);
    }
    h += e.name;
    h += extra;
    return h;
}

namespace {

// The data of the first extra field `tag` among `extra`; false when there is none, or when a
// field before it runs past the end.
bool FindExtra(const uint8_t* extra, size_t length, uint16_t tag, const uint8_t*& data,
               size_t& size) {
    for (size_t at = 0; at + 4 <= length;) {
        size_t fieldSize = Le16(extra + at + 2), end = at + 4 + fieldSize;
        if (end > length)
            return false;
        if (Le16(extra + at) == tag) {
            data = extra + at + 4;
            size = fieldSize;
            return true;
        }
        at = end;
    }
    return false;
}

bool NtfsTimesOf(const uint8_t* extra, size_t length, FileTimes& times) {
    const uint8_t* field;
    size_t size;
    if (!FindExtra(extra, length, TagNtfs, field, size))
        return false;
    // After the reserved bytes, attributes of (tag, size); tag 1 holds the times.
    for (size_t a = 4; a + 4 <= size;) {
        size_t attribute = Le16(field + a), attributeSize = Le16(field + a + 2);
        if (a + 4 + attributeSize > size)
            return false;
        if (attribute == 1 && attributeSize >= 24) {
            times.modified = static_cast<int64_t>(Le64(field + a + 4));
            times.accessed = static_cast<int64_t>(Le64(field + a + 12));
            times.created = static_cast<int64_t>(Le64(field + a + 20));
            return true;
        }
        a += 4 + attributeSize;
    }
    return false;
}

void PutVarint(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}

// An unsigned LEB128 varint of at most `bits` bits at p[at]; false when it runs past `end` or
// holds more.
bool GetVarint(const uint8_t* p, size_t end, size_t& at, int bits, uint64_t& v) {
    v = 0;
    for (int shift = 0; shift < bits; shift += 7) {
        if (at >= end)
            return false;
        uint8_t b = p[at++];
        uint64_t part = b & 0x7F;
        if (bits - shift < 7 && part >> (bits - shift) != 0)
            return false;
        v |= part << shift;
        if (!(b & 0x80))
            return true;
    }
    return false;
}

constexpr uint8_t RecordVersion1 = 1, RecordVersion2 = 2;
constexpr uint64_t Low48 = (uint64_t{1} << 48) - 1;

} // namespace

bool ReadNtfsTimes(const std::string& extra, FileTimes& times) {
    return NtfsTimesOf(reinterpret_cast<const uint8_t*>(extra.data()), extra.size(), times);
}

EntryRecord RecordOf(const FileInfo& listed, bool stable) {
    EntryRecord r;
    if (!listed.HasIdentity())
        return r;
    r.flags = EntryRecord::Present | (stable ? EntryRecord::Stable : 0);
    r.modified = listed.modified;
    r.changeTime = listed.changeTime;
    r.fileId = listed.fileId;
    r.volumeSerial = listed.volumeSerial;
    return r;
}

std::string SourceRecordExtra(const EntryRecord& r, const FileTimes& times) {
    std::string x;
    if (!(r.flags & EntryRecord::Present) || !(r.flags & EntryRecord::Stable))
        return x;
    std::string data;
    if (times.modified > 0 && times.modified == r.modified && r.volumeSerial <= 0xFFFFFFFFu) {
        data += static_cast<char>(RecordVersion2);
        // The change time is mostly the last write or a little after it: its difference takes
        // a byte or a few. Zigzag keeps a change time before the last write (a program that
        // set the last write ahead) as short; the arithmetic wraps, so any pair of times holds.
        uint64_t delta = static_cast<uint64_t>(r.changeTime) - static_cast<uint64_t>(r.modified);
        PutVarint(data, (delta << 1) ^ (0 - (delta >> 63)));
        // NTFS's file ID is the file's record number (48 bits) under a sequence number.
        PutVarint(data, r.fileId & Low48);
        PutVarint(data, r.fileId >> 48);
        Put32(data, r.volumeSerial);
    } else {
        data += static_cast<char>(RecordVersion1);
        data += static_cast<char>(r.flags);
        Put64(data, static_cast<uint64_t>(r.modified));
        Put64(data, static_cast<uint64_t>(r.changeTime));
        Put64(data, r.fileId);
        Put64(data, r.volumeSerial);
    }
    Put16(x, TagSourceRecord);
    Put16(x, data.size());
    return x + data;
}

bool ReadSourceRecord(const uint8_t* extra, size_t length, EntryRecord& r) {
    const uint8_t* p;
    size_t size;
    if (!FindExtra(extra, length, TagSourceRecord, p, size) || size == 0)
        return false;
    EntryRecord read;
    if (p[0] == RecordVersion1) {
        if (size < 34)
            return false;
        read.flags = static_cast<uint8_t>(p[1] | EntryRecord::Present);
        read.modified = static_cast<int64_t>(Le64(p + 2));
        read.changeTime = static_cast<int64_t>(Le64(p + 10));
        read.fileId = Le64(p + 18);
        read.volumeSerial = Le64(p + 26);
    } else if (p[0] == RecordVersion2) {
        FileTimes times;
        size_t at = 1;
        uint64_t zigzag, low, high;
        if (!NtfsTimesOf(extra, length, times) || !GetVarint(p, size, at, 64, zigzag) ||
            !GetVarint(p, size, at, 48, low) || !GetVarint(p, size, at, 16, high) || at + 4 != size)
            return false;
        uint64_t delta = (zigzag >> 1) ^ (0 - (zigzag & 1));
        read.flags = EntryRecord::Present | EntryRecord::Stable;
        read.modified = times.modified;
        read.changeTime = static_cast<int64_t>(static_cast<uint64_t>(times.modified) + delta);
        read.fileId = (high << 48) | low;
        read.volumeSerial = Le32(p + at);
    } else {
        return false;
    }
    r = read;
    return true;
}

std::string EndRecords(uint64_t entryCount, uint64_t centralOffset, uint64_t centralSize,
                       const ZipLimits& limits, const std::string& comment) {
    bool zip64 =
        entryCount >= limits.max16 || centralOffset >= limits.max32 || centralSize >= limits.max32;
    std::string r;
    if (zip64) {
        uint64_t recordOffset = centralOffset + centralSize;
        Put32(r, Zip64EndSignature);
        Put64(r, 44); // size of the rest of the record
        Put16(r, VersionMadeBy);
        Put16(r, VersionZip64);
        Put32(r, 0); // this disk
        Put32(r, 0); // disk with the central directory
        Put64(r, entryCount);
        Put64(r, entryCount);
        Put64(r, centralSize);
        Put64(r, centralOffset);
        Put32(r, Zip64LocatorSignature);
        Put32(r, 0);
        Put64(r, recordOffset);
        Put32(r, 1); // total disks
    }
    Put32(r, EndSignature);
    Put16(r, 0);
    Put16(r, 0);
    Put16(r, Field16(entryCount, limits));
    Put16(r, Field16(entryCount, limits));
    Put32(r, Field32(centralSize, limits));
    Put32(r, Field32(centralOffset, limits));
    // The comment's length field is 16 bits: a longer one is cut, never inside a UTF-8 character.
    size_t length = comment.size();
    if (length > 0xFFFF) {
        length = 0xFFFF;
        while (length > 0 && (static_cast<unsigned char>(comment[length]) & 0xC0) == 0x80)
            --length;
    }
    Put16(r, static_cast<uint16_t>(length));
    r.append(comment, 0, length);
    return r;
}

} // namespace archiver
