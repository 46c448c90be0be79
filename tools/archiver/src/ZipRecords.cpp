/*
 * Builds the binary records of a ZIP archive as byte strings, without doing any file access. A
 * file's local header is made before its data and may be made again once the sizes are known;
 * central headers and the end records follow from the finished entries. Values that reach the
 * given limits are replaced by an all-ones marker, and the real value goes into a Zip64 field. The
 * same limits must therefore be used for the whole archive.
 */
#include "ZipRecords.h"

#include <algorithm>

namespace archiver {

namespace {

constexpr uint16_t FlagUtf8 = 1u << 11;
constexpr uint16_t VersionMadeBy = 63; // MS-DOS attributes, format version 6.3
constexpr uint16_t VersionDefault = 20;
constexpr uint16_t VersionZip64 = 45;
constexpr uint16_t TagZip64 = 0x0001;
constexpr uint16_t TagTimestamp = 0x5455;

// Writes the low byte first whatever the machine's byte order: 0x0403 becomes 03 04. Higher bits
// are dropped silently, so the caller must have checked the range.
void put16(std::string& out, uint64_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, uint64_t v) {
    put16(out, v & 0xFFFF);
    put16(out, (v >> 16) & 0xFFFF);
}
void put64(std::string& out, uint64_t v) {
    put32(out, v & 0xFFFFFFFFu);
    put32(out, v >> 32);
}

uint64_t field32(uint64_t v, const ZipLimits& limits) {
    return v >= limits.max32 ? 0xFFFFFFFFu : v;
}
uint64_t field16(uint64_t v, const ZipLimits& limits) {
    return v >= limits.max16 ? 0xFFFFu : v;
}

std::string timestampExtra(const ZipEntry& e) {
    std::string x;
    put16(x, TagTimestamp);
    put16(x, 5);
    x += static_cast<char>(1); // modification time present
    // The field is a signed 32-bit count of seconds; a time after January 2038 stays at the
    // maximum instead of wrapping to 1901.
    int64_t t = std::clamp<int64_t>(e.unixModified, INT32_MIN, INT32_MAX);
    put32(x, static_cast<uint32_t>(static_cast<int32_t>(t)));
    return x;
}

} // namespace

// Packs the date as 7 bits of year since 1980, 4 of month and 5 of day, which is why 2107 is the
// last year. Seconds are stored halved: 13:45:31 gives 26624 + 1440 + 15 = 28079 and reads back as
// 13:45:30. Years before 1980 return the default value.
DosDateTime toDosDateTime(int year, int month, int day, int hour, int minute, int second) {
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

// Decided before compression, because the header's length cannot change once data follows it. With
// max32 at 1000, a size of 900 gives 900 + 3 + 64 = 967 and stays small, while 940 gives 1007 and
// takes Zip64.
bool localNeedsZip64(uint64_t plannedSize, const ZipLimits& limits) {
    // zlib's worst case is about 0.03% plus a few bytes per chunk; allow 1/256 plus a margin.
    return plannedSize + (plannedSize >> 8) + 64 >= limits.max32;
}

// writeEntries may patch a second version over the first, so both must have the same length. It
// depends only on the name and zip64Local, which must not change in between.
std::string localHeader(const ZipEntry& e, const ZipLimits& limits) {
    std::string extra;
    if (e.zip64Local) {
        put16(extra, TagZip64);
        put16(extra, 16);
        put64(extra, e.uncompressedSize);
        put64(extra, e.compressedSize);
    }
    extra += timestampExtra(e);

    std::string h;
    put32(h, 0x04034b50);
    put16(h, e.zip64Local ? VersionZip64 : VersionDefault);
    put16(h, FlagUtf8);
    put16(h, e.method);
    put16(h, e.modified.time);
    put16(h, e.modified.date);
    put32(h, e.crc);
    put32(h, e.zip64Local ? 0xFFFFFFFFu : field32(e.compressedSize, limits));
    put32(h, e.zip64Local ? 0xFFFFFFFFu : field32(e.uncompressedSize, limits));
    put16(h, e.name.size());
    put16(h, extra.size());
    h += e.name;
    h += extra;
    return h;
}

// All values are final here, so sizes and offset are judged separately. The Zip64 field holds only
// what the header marks as moved: 16 bytes for the sizes, 8 for the offset, or 24 for both.
std::string centralHeader(const ZipEntry& e, const ZipLimits& limits) {
    bool sizes64 =
        e.zip64Local || e.uncompressedSize >= limits.max32 || e.compressedSize >= limits.max32;
    bool offset64 = e.localHeaderOffset >= limits.max32;
    std::string extra;
    if (sizes64 || offset64) {
        std::string z;
        if (sizes64) {
            put64(z, e.uncompressedSize);
            put64(z, e.compressedSize);
        }
        if (offset64)
            put64(z, e.localHeaderOffset);
        put16(extra, TagZip64);
        put16(extra, z.size());
        extra += z;
    }
    extra += timestampExtra(e);

    bool zip64 = sizes64 || offset64;
    std::string h;
    put32(h, 0x02014b50);
    put16(h, VersionMadeBy);
    put16(h, zip64 ? VersionZip64 : VersionDefault);
    put16(h, FlagUtf8);
    put16(h, e.method);
    put16(h, e.modified.time);
    put16(h, e.modified.date);
    put32(h, e.crc);
    // The header puts the compressed size first; the Zip64 field above has the opposite order.
    put32(h, sizes64 ? 0xFFFFFFFFu : e.compressedSize);
    put32(h, sizes64 ? 0xFFFFFFFFu : e.uncompressedSize);
    put16(h, e.name.size());
    put16(h, extra.size());
    put16(h, 0); // comment length
    put16(h, 0); // disk number
    put16(h, 0); // internal attributes
    put32(h, e.externalAttrs);
    put32(h, offset64 ? 0xFFFFFFFFu : e.localHeaderOffset);
    h += e.name;
    h += extra;
    return h;
}

std::string endRecords(uint64_t entryCount, uint64_t centralOffset, uint64_t centralSize,
                       const ZipLimits& limits, const std::string& comment) {
    bool zip64 =
        entryCount >= limits.max16 || centralOffset >= limits.max32 || centralSize >= limits.max32;
    std::string r;
    if (zip64) {
        // The locator must point at the Zip64 record, so this string has to be written directly
        // after the central directory.
        uint64_t recordOffset = centralOffset + centralSize;
        put32(r, 0x06064b50);
        // Leaves out the signature and this field itself: 56 - 12 = 44.
        put64(r, 44); // size of the rest of the record
        put16(r, VersionMadeBy);
        put16(r, VersionZip64);
        put32(r, 0); // this disk
        put32(r, 0); // disk with the central directory
        put64(r, entryCount);
        put64(r, entryCount);
        put64(r, centralSize);
        put64(r, centralOffset);
        put32(r, 0x07064b50); // locator
        put32(r, 0);
        put64(r, recordOffset);
        put32(r, 1); // total disks
    }
    put32(r, 0x06054b50);
    put16(r, 0);
    put16(r, 0);
    // The marker appears only if the Zip64 record was written above, as both tests use the same
    // limits.
    put16(r, field16(entryCount, limits));
    put16(r, field16(entryCount, limits));
    put32(r, field32(centralSize, limits));
    put32(r, field32(centralOffset, limits));
    // The comment's length field is 16 bits: a longer one is cut, never inside a UTF-8 character.
    size_t length = comment.size();
    // Looks at the first byte cut off. If a two-byte character fills positions 65534 and 65535,
    // the length steps back to 65534 and the whole character goes.
    if (length > 0xFFFF) {
        length = 0xFFFF;
        while (length > 0 && (static_cast<unsigned char>(comment[length]) & 0xC0) == 0x80)
            --length;
    }
    put16(r, static_cast<uint16_t>(length));
    r.append(comment, 0, length);
    return r;
}

} // namespace archiver
