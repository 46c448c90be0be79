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

uint64_t Le(const std::string& b, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
}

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
    extra += NtfsExtra(e);
    extra += TimestampExtra(e);
    if (central)
        if (e.recordOf)
            extra += SourceRecordExtra(RecordOf(*e.recordOf, e.recordStable));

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

bool ReadNtfsTimes(const std::string& extra, FileTimes& times) {
    for (size_t at = 0; at + 4 <= extra.size();) {
        uint64_t tag = Le(extra, at, 2), length = Le(extra, at + 2, 2);
        size_t end = at + 4 + length;
        if (end > extra.size())
            return false;
        if (tag == TagNtfs) {
            // After the reserved bytes, attributes of (tag, size); tag 1 holds the times.
            for (size_t a = at + 8; a + 4 <= end;) {
                uint64_t attribute = Le(extra, a, 2), size = Le(extra, a + 2, 2);
                if (a + 4 + size > end)
                    return false;
                if (attribute == 1 && size >= 24) {
                    times.modified = static_cast<int64_t>(Le(extra, a + 4, 8));
                    times.accessed = static_cast<int64_t>(Le(extra, a + 12, 8));
                    times.created = static_cast<int64_t>(Le(extra, a + 20, 8));
                    return true;
                }
                a += 4 + size;
            }
            return false;
        }
        at = end;
    }
    return false;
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

std::string SourceRecordExtra(const EntryRecord& r) {
    std::string x;
    if (!(r.flags & EntryRecord::Present))
        return x;
    Put16(x, TagSourceRecord);
    Put16(x, 34);
    x += static_cast<char>(1);
    x += static_cast<char>(r.flags);
    Put64(x, static_cast<uint64_t>(r.modified));
    Put64(x, static_cast<uint64_t>(r.changeTime));
    Put64(x, r.fileId);
    Put64(x, r.volumeSerial);
    return x;
}

bool ParseSourceRecord(const uint8_t* p, size_t length, EntryRecord& r) {
    if (length < 34 || p[0] != 1)
        return false;
    auto get64 = [&](size_t at) {
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i)
            v = v << 8 | p[at + i];
        return v;
    };
    r.flags = static_cast<uint8_t>(p[1] | EntryRecord::Present);
    r.modified = static_cast<int64_t>(get64(2));
    r.changeTime = static_cast<int64_t>(get64(10));
    r.fileId = get64(18);
    r.volumeSerial = get64(26);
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
