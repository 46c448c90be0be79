/*
 * Checks, byte by byte, the ZIP headers and end records that the archiver builds, and the readers
 * that take file times and source records back out of the extra fields. Most tests fill a
 * ZipEntry, build a header from it as a string and pick numbers out at fixed offsets with small
 * helpers, so a wrong layout cannot be hidden by a matching error in the reader. Others feed
 * hand-written bytes to the readers, sound and damaged. Where times matter, EntryTimes must fill
 * the entry before its header is built, since the headers take their times from the entry.
 */
#include "core/zip/ZipRecords.h"

#include "FakeFileSystem.h"
#include "core/space/Calendar.h"
#include "core/zip/EntryWriter.h"

#include <gtest/gtest.h>

#include <optional>

using namespace archiver;

namespace {

// Reads a little-endian number of up to 8 bytes. The checked at() throws when a header is shorter
// than a test expects, so the test fails instead of reading stray memory.
uint64_t le(const std::string& b, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(b.at(at + i));
    return v;
}

// The data of the extra field `tag` in `extra`, if present.
std::optional<std::string> extraField(const std::string& extra, uint16_t tag) {
    // Each field is a 2-byte tag, a 2-byte size and the data, so a timestamp with 5 bytes of data
    // moves the position on by 9. The first match wins, and a tail shorter than 4 bytes is
    // ignored. Data running past the end comes back cut short, which is why callers also check its
    // size.
    for (size_t at = 0; at + 4 <= extra.size();) {
        size_t size = le(extra, at + 2, 2);
        if (le(extra, at, 2) == tag)
            return extra.substr(at + 4, size);
        at += 4 + size;
    }
    return std::nullopt;
}

// A deflated entry whose sizes and offset the caller picks to sit on either side of a limit. The
// name holds a two-byte UTF-8 character, so its length in bytes differs from its length in
// characters. Its times are 17:05 UTC, and the MS-DOS time is the same moment at UTC-3, 14:05.
ZipEntry fileEntry(uint64_t size, uint64_t compressed, uint64_t offset) {
    ZipEntry e;
    e.name = "Dados/relat\xc3\xb3rio.txt";
    e.method = MethodDeflated;
    e.crc = 0x12345678;
    e.uncompressedSize = size;
    e.compressedSize = compressed;
    e.localHeaderOffset = offset;
    e.times = {134419035000000000, 134419035000000000, 134419035000000000};
    e.modified = ToDosDateTime(2026, 12, 16, 14, 5, 0);
    return e;
}

TEST(ZipRecords, LocalHeaderLayout) {
    ZipEntry e = fileEntry(1000, 400, 0);
    std::string h = LocalHeader(e, {});
    EXPECT_EQ(le(h, 0, 4), 0x04034b50u);
    EXPECT_EQ(le(h, 4, 2), 20u);
    EXPECT_EQ(le(h, 6, 2) & 0x800, 0x800u); // names are UTF-8
    EXPECT_EQ(le(h, 8, 2), 8u);
    EXPECT_EQ(le(h, 14, 4), 0x12345678u);
    EXPECT_EQ(le(h, 18, 4), 400u);
    EXPECT_EQ(le(h, 22, 4), 1000u);
    // The variable part starts at 30: the name, then the extra fields. The total must match
    // exactly, so nothing may follow them.
    size_t nameLength = le(h, 26, 2), extraLength = le(h, 28, 2);
    EXPECT_EQ(h.substr(30, nameLength), e.name);
    ASSERT_EQ(h.size(), 30 + nameLength + extraLength);
    std::string extra = h.substr(30 + nameLength);
    // Both sizes fit in 32 bits, so no ZIP64 field may appear.
    EXPECT_FALSE(extraField(extra, 0x0001));
    auto stamp = extraField(extra, 0x5455);
    ASSERT_TRUE(stamp);
    // Byte 0 of the field holds the flags, so the seconds start at byte 1.
    EXPECT_EQ(le(*stamp, 1, 4), 1797429900u); // 2026-12-16 17:05:00 UTC
    EXPECT_FALSE(extraField(extra, 0x000A));  // the central header's
}

// FILETIME ticks of a UTC time, with `fraction` ticks of 100 ns past the second.
int64_t Ticks(int year, int month, int day, int hour, int minute, int second, int64_t fraction) {
    // FILETIME counts from 1601, and 11644473600 seconds lie between that and 1970. The start of
    // 1970 therefore gives 116444736000000000 ticks.
    CivilTime t{year, month, day, hour, minute, second};
    return (SecondsFromCivil(t) + 11644473600) * 10000000 + fraction;
}

// Every entry records its times exactly in the NTFS field of its central header; the extended
// timestamp field of its local header only where its seconds hold the time; the MS-DOS time
// (local, here UTC-3) in both, clamped to its range of 1980 to 2107.
TEST(ZipRecords, TimesAreWrittenExactlyWhereEachFieldCanHoldThem) {
    // A last write of 0 means that no time is known, so neither extra field is expected. The
    // seconds are empty outside 0 to 0x7FFFFFFF: 2038-01-19 03:14:07 plus 9999999 ticks still
    // fits, the next tick does not. The MS-DOS value is local and drops to an even second, so that
    // same moment becomes 00:14:06.
    struct Case {
        const char* what;
        int64_t modified;
        bool ntfs;
        std::optional<uint32_t> unixSeconds;
        DosDateTime dos;
    } cases[] = {
        {"unknown", 0, false, std::nullopt, ToDosDateTime(1980, 1, 1, 0, 0, 0)},
        {"1601", 1, true, std::nullopt, ToDosDateTime(1980, 1, 1, 0, 0, 0)},
        {"1965", Ticks(1965, 6, 1, 12, 0, 0, 1234567), true, std::nullopt,
         ToDosDateTime(1980, 1, 1, 0, 0, 0)},
        {"a tick before 1970", Ticks(1969, 12, 31, 23, 59, 59, 9999999), true, std::nullopt,
         ToDosDateTime(1980, 1, 1, 0, 0, 0)},
        {"1970", Ticks(1970, 1, 1, 0, 0, 0, 0), true, 0u, ToDosDateTime(1980, 1, 1, 0, 0, 0)},
        {"1975", Ticks(1975, 6, 1, 12, 0, 0, 5), true, 170856000u,
         ToDosDateTime(1980, 1, 1, 0, 0, 0)},
        {"1980 in UTC, 1979 here", Ticks(1980, 1, 1, 2, 0, 0, 0), true, 315540000u,
         ToDosDateTime(1980, 1, 1, 0, 0, 0)},
        {"1980 here", Ticks(1980, 1, 1, 3, 0, 2, 0), true, 315543602u,
         ToDosDateTime(1980, 1, 1, 0, 0, 2)},
        {"the last second of 2038", Ticks(2038, 1, 19, 3, 14, 7, 9999999), true, 0x7FFFFFFFu,
         ToDosDateTime(2038, 1, 19, 0, 14, 6)},
        {"2038 past the field", Ticks(2038, 1, 19, 3, 14, 8, 0), true, std::nullopt,
         ToDosDateTime(2038, 1, 19, 0, 14, 8)},
        {"2040", Ticks(2040, 1, 1, 0, 0, 0, 0), true, std::nullopt,
         ToDosDateTime(2039, 12, 31, 21, 0, 0)},
        {"2107 here", Ticks(2108, 1, 1, 2, 59, 58, 1), true, std::nullopt,
         ToDosDateTime(2107, 12, 31, 23, 59, 58)},
        {"2108 here", Ticks(2108, 1, 1, 3, 0, 0, 0), true, std::nullopt,
         ToDosDateTime(2107, 12, 31, 23, 59, 58)},
        {"2110", Ticks(2110, 1, 1, 0, 0, 0, 7654321), true, std::nullopt,
         ToDosDateTime(2107, 12, 31, 23, 59, 58)},
    };
    fake::FixedClock clock; // UTC-3
    EntryTimes times(clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileInfo info;
        info.modified = c.modified;
        // The three times differ, so a swap between them would show. In the unknown case this one
        // is still nonzero, which shows that a known access time alone brings no NTFS field.
        info.accessed = c.modified + 600000000; // a minute later
        info.created = c.modified ? Ticks(1999, 9, 9, 9, 9, 9, 9) : 0;
        ZipEntry e = fileEntry(10, 10, 0);
        // Clears the date that fileEntry set, so the MS-DOS value checked below can only come from
        // Fill.
        e.modified = {};
        times.Fill(info, e);
        for (HeaderKind kind : {HeaderKind::Local, HeaderKind::Central}) {
            std::string h = Header(kind, e, {});
            // The fixed part is 30 bytes in a local header and 46 in a central one. The name's
            // length sits at 26 or 28, with the extra fields' length in the next two bytes.
            size_t fixed = kind == HeaderKind::Local ? 30 : 46;
            size_t at = kind == HeaderKind::Local ? 26 : 28;
            size_t nameLength = le(h, at, 2), extraLength = le(h, at + 2, 2);
            ASSERT_EQ(h.size(), fixed + nameLength + extraLength);
            std::string extra = h.substr(fixed + nameLength);
            EXPECT_EQ(le(h, kind == HeaderKind::Local ? 10 : 12, 2), c.dos.time);
            EXPECT_EQ(le(h, kind == HeaderKind::Local ? 12 : 14, 2), c.dos.date);
            const bool local = kind == HeaderKind::Local;
            auto stamp = extraField(extra, 0x5455);
            ASSERT_EQ(stamp.has_value(), local && c.unixSeconds.has_value());
            if (stamp) {
                ASSERT_EQ(stamp->size(), 5u);
                EXPECT_EQ(le(*stamp, 0, 1), 1u); // the last write only
                EXPECT_EQ(le(*stamp, 1, 4), *c.unixSeconds);
            }
            auto ntfs = extraField(extra, 0x000A);
            ASSERT_EQ(ntfs.has_value(), !local && c.ntfs);
            if (!ntfs)
                continue;
            // 4 reserved bytes, 2 for the attribute's tag, 2 for its size and three times of 8
            // bytes each make 32.
            ASSERT_EQ(ntfs->size(), 32u);
            EXPECT_EQ(le(*ntfs, 0, 4), 0u); // reserved
            EXPECT_EQ(le(*ntfs, 4, 2), 1u); // the times' tag
            EXPECT_EQ(le(*ntfs, 6, 2), 24u);
            EXPECT_EQ(static_cast<int64_t>(le(*ntfs, 8, 8)), info.modified);
            EXPECT_EQ(static_cast<int64_t>(le(*ntfs, 16, 8)), info.accessed);
            EXPECT_EQ(static_cast<int64_t>(le(*ntfs, 24, 8)), info.created);
            FileTimes read;
            // The production reader gets the same bytes that were just checked by hand, so the
            // writer and the reader are held to one layout.
            ASSERT_TRUE(ReadNtfsTimes(extra, read));
            EXPECT_TRUE(read == e.times);
        }
    }
}

TEST(ZipRecords, NtfsTimesAreFoundAmongOtherFieldsAndAttributes) {
    // Builds one extra field with its true size in front, so a test can damage the data inside
    // while the outer size stays consistent.
    auto field = [](uint16_t tag, const std::string& data) {
        std::string f{static_cast<char>(tag & 0xFF), static_cast<char>(tag >> 8),
                      static_cast<char>(data.size() & 0xFF), static_cast<char>(data.size() >> 8)};
        return f + data;
    };
    // Bytes 1 to 24 are all different, so each time has its own value: the first eight, read
    // little-endian, give 0x0807060504030201.
    std::string times(24, '\0');
    for (int i = 0; i < 24; ++i)
        times[i] = static_cast<char>(i + 1);
    // Reserved bytes, an attribute of another tag before the times, then tag 1.
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes; a plain literal turned into a string would end at the
    // first one.
    const std::string stamp = "\x01\x00\x00\x00\x00"s;
    // The text abc stands in a literal of its own because its letters are hex digits and would be
    // taken into the \x00 before them.
    std::string ntfs = "\0\0\0\0\x02\x00\x03\x00"s + "abc" + "\x01\x00\x18\x00"s + times;
    FileTimes read;
    ASSERT_TRUE(ReadNtfsTimes(field(0x5455, stamp) + field(0x000A, ntfs), read));
    EXPECT_EQ(read.modified, 0x0807060504030201);
    EXPECT_EQ(read.accessed, 0x100F0E0D0C0B0A09);
    EXPECT_EQ(read.created, 0x1817161514131211);
    EXPECT_FALSE(ReadNtfsTimes(field(0x5455, stamp), read));
    // Here the field's size is right but the attribute inside claims 24 bytes and only 23 are
    // left. The cut below is the other way round: the field's own size is too large for the bytes
    // that remain.
    EXPECT_FALSE(ReadNtfsTimes(field(0x000A, ntfs.substr(0, ntfs.size() - 1)), read));
    std::string cut = field(0x000A, ntfs);
    EXPECT_FALSE(ReadNtfsTimes(cut.substr(0, cut.size() - 1), read)); // the field runs past the end
}

// The extra fields of a header made by Header().
std::string extraOf(HeaderKind kind, const std::string& h) {
    // Takes everything after the name. That is the extra fields alone only because these headers
    // end with them, as the layout tests assert.
    size_t fixed = kind == HeaderKind::Local ? 30 : 46, at = kind == HeaderKind::Local ? 26 : 28;
    return h.substr(fixed + le(h, at, 2));
}

// The access and creation times are one tick either side of the last write, so they can be told
// apart. The two conditions keep the largest time from overflowing and an unknown time of 0 from
// gaining a creation time of -1.
FileInfo listedFile(int64_t modified, int64_t changeTime, uint64_t fileId, uint64_t serial) {
    FileInfo f;
    f.size = 10;
    f.modified = modified;
    f.accessed = modified < INT64_MAX ? modified + 1 : modified;
    f.created = modified ? modified - 1 : 0;
    f.changeTime = changeTime;
    f.fileId = fileId;
    f.volumeSerial = serial;
    return f;
}

// What an entry costs beyond its fixed fields and its name: each field in the one header where
// a reader or the next run reads it, the record in its short form wherever that holds the file.
TEST(ZipRecords, BytesPerEntryGoOnlyWhereTheyAreRead) {
    // In the table below, 9 is the timestamp field, 4 + 5, and 36 the NTFS field, 4 + 32. A change
    // time 315360000000000 ticks after the last write takes 8 bytes instead of 1, so the short
    // record grows from 14 to 21. The long record is always 38: 4, a version, flags and four
    // numbers of 8 bytes.
    const int64_t T = 134419035001234567; // 2026-12-16
    const int64_t Before1970 = Ticks(1965, 6, 1, 12, 0, 0, 1);
    struct Case {
        const char* what;
        bool folder;
        FileInfo listed;
        bool stable;
        size_t localExtra, centralExtra;
    } cases[] = {
        {"a folder", true, listedFile(T, T, 5, 7), true, 9, 36},
        // NTFS 36 + the record: 4 + version 1 + change time 1 + ID 3 + 1 + serial 4.
        {"a file as NTFS gives it", false, listedFile(T, T, 3ull << 48 | 123456, 0xA1B2C3D4), true,
         9, 36 + 14},
        {"a change time a year after the last write", false,
         listedFile(T, T + 315360000000000, 3ull << 48 | 123456, 0xA1B2C3D4), true, 9, 36 + 21},
        {"unstable: no record", false, listedFile(T, T, 5, 7), false, 9, 36},
        {"no identity: no record", false, listedFile(T, 0, 0, 0), true, 9, 36},
        {"before 1970: no timestamp", false, listedFile(Before1970, T, 5, 7), true, 0, 36 + 19},
        // Version 2 takes its last write from the NTFS field and its serial in 32 bits.
        {"no time known: the long record", false, listedFile(0, T, 5, 7), true, 0, 38},
        {"a serial of 64 bits: the long record", false, listedFile(T, T, 5, 1ull << 32), true, 9,
         36 + 38},
    };
    fake::FixedClock clock;
    EntryTimes times(clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZipEntry e = fileEntry(10, 10, 0);
        e.directory = c.folder;
        times.Fill(c.listed, e);
        // The entry only points at the listing, which must therefore live until both headers are
        // built; here it is an element of the table. A folder is given none, and its central
        // header stays at the NTFS field's 36 bytes.
        if (!c.folder) {
            e.recordOf = &c.listed;
            e.recordStable = c.stable;
        }
        EXPECT_EQ(extraOf(HeaderKind::Local, LocalHeader(e, {})).size(), c.localExtra);
        EXPECT_EQ(extraOf(HeaderKind::Central, CentralHeader(e, {})).size(), c.centralExtra);
    }
}

// The record read back from a central header is what the listing gave, whichever form held it.
TEST(ZipRecords, TheRecordReadsBackExactly) {
    const int64_t T = 134419035001234567;
    // The short form stores the change time as its distance from the last write. From Max down to
    // Min that distance does not fit in a signed 64-bit number, but counted modulo 2^64 it is 1,
    // and Max plus 1 wraps back to Min. Both directions must therefore use wrapping arithmetic.
    const int64_t Max = INT64_MAX, Min = INT64_MIN;
    struct Case {
        const char* what;
        FileInfo listed;
        int version;
    } cases[] = {
        {"change time equal", listedFile(T, T, 0x0003000000012345, 0xA1B2C3D4), 2},
        {"change time later", listedFile(T, T + 98765, 1, 0xFFFFFFFF), 2},
        {"change time before the last write", listedFile(T, T - 98765, 1, 1), 2},
        {"change time at the far ends", listedFile(1, Max, 1, 1), 2},
        {"change time at the far ends, below", listedFile(Max, Min, 1, 1), 2},
        {"every bit of the file ID", listedFile(T, T, UINT64_MAX, 0), 2},
        {"a file ID of 48 bits", listedFile(T, T, (1ull << 48) - 1, 0), 2},
        {"a serial of 64 bits", listedFile(T, T, 9, UINT64_MAX), 1},
        {"before 1601", listedFile(-5, T, 9, 9), 1},
    };
    fake::FixedClock clock;
    EntryTimes times(clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZipEntry e = fileEntry(10, 10, 0);
        times.Fill(c.listed, e);
        e.recordOf = &c.listed;
        e.recordStable = true;
        std::string extra = extraOf(HeaderKind::Central, CentralHeader(e, {}));
        auto field = extraField(extra, TagSourceRecord);
        ASSERT_TRUE(field);
        // The first byte is the version. Checking it proves which form was written, since the
        // values alone read back the same from either.
        EXPECT_EQ(le(*field, 0, 1), static_cast<uint64_t>(c.version));
        EntryRecord r;
        // All the extra fields are passed, not just the record, because version 2 takes its last
        // write from the NTFS field beside it.
        ASSERT_TRUE(
            ReadSourceRecord(reinterpret_cast<const uint8_t*>(extra.data()), extra.size(), r));
        EXPECT_EQ(r.flags, EntryRecord::Present | EntryRecord::Stable);
        EXPECT_EQ(r.modified, c.listed.modified);
        EXPECT_EQ(r.changeTime, c.listed.changeTime);
        EXPECT_EQ(r.fileId, c.listed.fileId);
        EXPECT_EQ(r.volumeSerial, c.listed.volumeSerial);
    }
}

// Bytes as the build before wrote them (version 1, the last write its own, NTFS in both headers
// and a timestamp after it), for a stable file and an unstable one.
TEST(ZipRecords, TheRecordOfTheBuildBeforeIsRead) {
    using namespace std::string_literals;
    // This field's last write lacks the high bytes that the record's own has, 0x12d687 against
    // 0x01dd00000012d687, so the check below can tell which of the two was used.
    const std::string ntfs = "\x0a\x00\x20\x00\0\0\0\0\x01\x00\x18\x00"s +
                             "\x87\xd6\x12\x00\x00\x00\x00\x00"s + std::string(16, '\x01');
    const std::string stamp = "\x55\x54\x05\x00\x01\x8c\xcb\x22\x6b"s;
    const std::string fields = "\x01\x03"s +                         // version 1, stable
                               "\x87\xd6\x12\x00\x00\x00\xdd\x01"s + // last write
                               "\x88\xd6\x12\x00\x00\x00\xdd\x01"s + // change time
                               "\x45\x23\x01\x00\x00\x00\x03\x00"s + // file ID
                               "\xd4\xc3\xb2\xa1\x00\x00\x00\x00"s;  // volume serial
    // Flags 3 stand for the stable file and 1 for the unstable one. Unlike the headers written
    // now, which leave an unstable file's record out, this form can hold one and it must still be
    // read.
    for (uint8_t flags : {3, 1}) {
        std::string record = "\x42\x4b\x22\x00"s + fields;
        // Index 5 is the flags byte: 4 bytes of tag and size, then the version. The size 0x22 is
        // 34, for version, flags and four numbers of 8 bytes.
        record[5] = static_cast<char>(flags);
        std::string extra = ntfs + stamp + record;
        EntryRecord r;
        ASSERT_TRUE(
            ReadSourceRecord(reinterpret_cast<const uint8_t*>(extra.data()), extra.size(), r));
        EXPECT_EQ(r.flags, flags);
        EXPECT_EQ(r.modified, 0x01dd00000012d687); // its own, not the NTFS field's
        EXPECT_EQ(r.changeTime, 0x01dd00000012d688);
        EXPECT_EQ(r.fileId, 0x0003000000012345u);
        EXPECT_EQ(r.volumeSerial, 0xA1B2C3D4u);
    }
}

// A record that does not read whole is no record: the file it stood for is compressed again.
TEST(ZipRecords, ADamagedRecordIsNone) {
    using namespace std::string_literals;
    const std::string ntfs = "\x0a\x00\x20\x00\0\0\0\0\x01\x00\x18\x00"s + std::string(24, '\x05');
    // The size is written as one byte and a zero, which is enough for data of up to 255 bytes.
    auto record = [](const std::string& data) {
        return "\x42\x4b"s + static_cast<char>(data.size()) + '\0' + data;
    };
    const std::string serial = "\xd4\xc3\xb2\xa1"s;
    // Version 2, a change time equal to the last write, a file ID of 5 in its low part and 0 in
    // its high part, then the 4-byte serial: 8 bytes in all.
    const std::string sound = "\x02\x00\x05\x00"s + serial;
    {
        // This must read well first; otherwise the cases below could be refused for some reason
        // other than their own damage.
        std::string extra = ntfs + record(sound);
        EntryRecord r;
        ASSERT_TRUE(ReadSourceRecord(reinterpret_cast<const uint8_t*>(extra.data()), extra.size(),
                                     r)); // the sound one the cases below are made from
        EXPECT_EQ(r.fileId, 5u);
    }
    // Each case breaks one rule, often by the least amount. The low part of the ID sets only one
    // bit too many: six bytes of 7 bits make 42, and 0x40 in the seventh sets bit 48. The high
    // part's 0x04 after two bytes sets bit 16 in the same way. Version 1 cut has 33 bytes of its
    // 34.
    struct Case {
        const char* what;
        std::string extra;
    } cases[] = {
        {"no NTFS field to take the last write from", record(sound)},
        {"the NTFS field too short", "\x0a\x00\x10\x00"s + ntfs.substr(4, 16) + record(sound)},
        {"cut in the serial", ntfs + record(sound.substr(0, 7))},
        {"a byte too many", ntfs + record(sound + "x")},
        {"a change time of 11 bytes",
         ntfs + record("\x02"s + std::string(10, '\xff') + "\x01" + "\x05\x00"s + serial)},
        {"a file ID's low part past 48 bits",
         ntfs + record("\x02\x00"s + "\xff\xff\xff\xff\xff\xff\x40"s + "\x00"s + serial)},
        {"a file ID's high part past 16 bits",
         ntfs + record("\x02\x00\x05"s + "\xff\xff\x04"s + serial)},
        {"an unknown version", ntfs + record("\x03"s + sound.substr(1))},
        {"empty", ntfs + record("")},
        {"version 1 cut", ntfs + record("\x01\x03"s + std::string(31, '\x01'))},
        {"the field past the end", (ntfs + record(sound)).substr(0, ntfs.size() + 4 + 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EntryRecord r;
        EXPECT_FALSE(
            ReadSourceRecord(reinterpret_cast<const uint8_t*>(c.extra.data()), c.extra.size(), r));
        // A refused record must leave the flags at 0, so that code looking only at the flags also
        // sees no record.
        EXPECT_EQ(r.flags, 0);
    }
}

TEST(ZipRecords, Zip64LocalHeaderKeepsItsLengthWhenRewritten) {
    ZipEntry e = fileEntry(0, 0, 0);
    // Asks for the ZIP64 field while the sizes are still 0. A header can be replaced in place only
    // by one of equal length; a longer one would run into the entry's data.
    e.zip64Local = true;
    std::string before = LocalHeader(e, {});
    e.uncompressedSize = 5'000'000'000ull;
    e.compressedSize = 4'300'000'000ull;
    std::string after = LocalHeader(e, {});
    ASSERT_EQ(before.size(), after.size());
    EXPECT_EQ(le(after, 4, 2), 45u);
    EXPECT_EQ(le(after, 18, 4), 0xFFFFFFFFu);
    EXPECT_EQ(le(after, 22, 4), 0xFFFFFFFFu);
    auto z = extraField(after.substr(30 + e.name.size()), 0x0001);
    ASSERT_TRUE(z);
    ASSERT_EQ(z->size(), 16u); // both sizes, uncompressed first
    EXPECT_EQ(le(*z, 0, 8), 5'000'000'000ull);
    EXPECT_EQ(le(*z, 8, 8), 4'300'000'000ull);
}

TEST(ZipRecords, CentralHeaderPutsOnlyOverflowingValuesInZip64) {
    const uint64_t Max = 0xFFFFFFFFull;
    // The two sizes move as a pair: with Max and 10, both 32-bit fields hold the marker and both
    // values go to the ZIP64 field, though only one overflows. The offset moves on its own.
    struct Case {
        uint64_t size, compressed, offset;
        bool sizes64, offset64;
    } cases[] = {
        {Max - 1, Max - 1, Max - 1, false, false},
        {Max, 10, 0, true, false}, // 0xFFFFFFFF itself is the marker, so it cannot be stored
        {10, Max, 0, true, false},
        {10, 10, Max, false, true},
        {1ull << 33, 1ull << 32, 1ull << 34, true, true},
    };
    for (const Case& c : cases) {
        ZipEntry e = fileEntry(c.size, c.compressed, c.offset);
        std::string h = CentralHeader(e, {});
        SCOPED_TRACE(testing::Message() << c.size << " " << c.compressed << " " << c.offset);
        EXPECT_EQ(le(h, 0, 4), 0x02014b50u);
        // The version needed is at 6 here, not at 4 as in the local header, because the central
        // header first names the version that made it.
        EXPECT_EQ(le(h, 6, 2), (c.sizes64 || c.offset64) ? 45u : 20u);
        EXPECT_EQ(le(h, 20, 4), c.sizes64 ? Max : c.compressed);
        EXPECT_EQ(le(h, 24, 4), c.sizes64 ? Max : c.size);
        EXPECT_EQ(le(h, 42, 4), c.offset64 ? Max : c.offset);
        size_t nameLength = le(h, 28, 2), extraLength = le(h, 30, 2);
        ASSERT_EQ(h.size(), 46 + nameLength + extraLength);
        auto z = extraField(h.substr(46 + nameLength), 0x0001);
        ASSERT_EQ(z.has_value(), c.sizes64 || c.offset64);
        if (!z)
            continue;
        // ZIP64 values have no tags and are known by their order alone, so the offset is at 16
        // after both sizes but at 0 when it stands alone.
        size_t at = 0;
        if (c.sizes64) {
            EXPECT_EQ(le(*z, 0, 8), c.size);
            EXPECT_EQ(le(*z, 8, 8), c.compressed);
            at = 16;
        }
        if (c.offset64) {
            EXPECT_EQ(le(*z, at, 8), c.offset);
        }
        EXPECT_EQ(z->size(), at + (c.offset64 ? 8 : 0));
    }
}

TEST(ZipRecords, EndRecordsTurnToZip64AtTheLimits) {
    // The limits are the markers themselves: 0xFFFF entries already need ZIP64 and 0xFFFE do not.
    // One value at its limit is enough to add the 56-byte record and the 20-byte locator before
    // the usual 22 bytes.
    struct Case {
        uint64_t count, offset, size;
        bool zip64;
    } cases[] = {
        {0xFFFE, 0xFFFFFFFEull, 1000, false},
        {0xFFFF, 100, 1000, true},
        {10, 0xFFFFFFFFull, 1000, true},
        {10, 100, 0xFFFFFFFFull, true},
    };
    for (const Case& c : cases) {
        std::string r = EndRecords(c.count, c.offset, c.size, {});
        SCOPED_TRACE(testing::Message() << c.count << " " << c.offset << " " << c.size);
        ASSERT_EQ(r.size(), c.zip64 ? 56u + 20u + 22u : 22u);
        std::string eocd = r.substr(r.size() - 22);
        EXPECT_EQ(le(eocd, 0, 4), 0x06054b50u);
        // Only a value at its own limit becomes a marker; with 0xFFFF entries the offset 100 is
        // still written as it is.
        EXPECT_EQ(le(eocd, 10, 2), c.count >= 0xFFFF ? 0xFFFFu : c.count);
        EXPECT_EQ(le(eocd, 12, 4), c.size >= 0xFFFFFFFFull ? 0xFFFFFFFFull : c.size);
        EXPECT_EQ(le(eocd, 16, 4), c.offset >= 0xFFFFFFFFull ? 0xFFFFFFFFull : c.offset);
        if (!c.zip64)
            continue;
        EXPECT_EQ(le(r, 0, 4), 0x06064b50u);
        // The record's size leaves out its signature and this 8-byte field: 56 - 12 = 44.
        EXPECT_EQ(le(r, 4, 8), 44u);
        EXPECT_EQ(le(r, 32, 8), c.count);
        EXPECT_EQ(le(r, 40, 8), c.size);
        EXPECT_EQ(le(r, 48, 8), c.offset);
        EXPECT_EQ(le(r, 56, 4), 0x07064b50u);
        // The locator starts at 56 and its offset field 8 bytes later. The record directly follows
        // the central directory, so an offset of 100 and a size of 1000 must give 1100.
        EXPECT_EQ(le(r, 64, 8), c.offset + c.size); // where the ZIP64 end record starts
    }
}

TEST(ZipRecords, SmallerLimitsForceZip64Forms) {
    // The first number limits sizes and offsets, the second the count of entries. Reaching a limit
    // is enough: size 1000 and count 3 switch to ZIP64, while offset 5 and count 2 do not. Small
    // inputs thus take the branches that otherwise need 4 GB.
    ZipLimits small{1000, 3};
    ZipEntry e = fileEntry(1000, 999, 5);
    std::string h = CentralHeader(e, small);
    EXPECT_EQ(le(h, 24, 4), 0xFFFFFFFFu);
    EXPECT_EQ(le(h, 42, 4), 5u);
    EXPECT_EQ(EndRecords(3, 10, 10, small).size(), 98u);
    EXPECT_EQ(EndRecords(2, 10, 10, small).size(), 22u);
}

TEST(ZipRecords, LocalZip64AllowsForDeflateGrowth) {
    const uint64_t Max = 0xFFFFFFFFull;
    EXPECT_FALSE(LocalNeedsZip64(0, {}));
    // Deflate can grow data by about 0.03%: the switch comes well before the limit itself.
    EXPECT_FALSE(LocalNeedsZip64(4'200'000'000ull, {}));
    // This is 14,967,295 bytes below the limit and already counts as too large. The choice rests
    // on the uncompressed size alone, and a header without the ZIP64 field would have no room if
    // the packed data passed the limit.
    EXPECT_TRUE(LocalNeedsZip64(4'280'000'000ull, {}));
    EXPECT_TRUE(LocalNeedsZip64(Max - 1, {}));
    EXPECT_TRUE(LocalNeedsZip64(1ull << 40, {}));
    EXPECT_TRUE(LocalNeedsZip64(1000, {1000, 3}));
    EXPECT_FALSE(LocalNeedsZip64(500, {1000, 3}));
}

TEST(ZipRecords, DosDateTime) {
    DosDateTime d = ToDosDateTime(2026, 12, 16, 14, 5, 33);
    // The year since 1980 takes the bits from 9 up, the month those from 5 and the day the lowest
    // five: 23552 + 384 + 16 = 23952.
    EXPECT_EQ(d.date, ((2026 - 1980) << 9) | (12 << 5) | 16);
    EXPECT_EQ(d.time, (14 << 11) | (5 << 5) | 16); // two-second steps
    DosDateTime early = ToDosDateTime(1970, 1, 1, 0, 0, 0);
    EXPECT_EQ(early.date, (0 << 9) | (1 << 5) | 1);
    EXPECT_EQ(early.time, 0);
    // The year has seven bits, at most 127 or 2107, and 220 would not fit. The date stops at 31
    // December 2107 instead of wrapping to an earlier year.
    DosDateTime late = ToDosDateTime(2200, 1, 1, 0, 0, 0);
    EXPECT_EQ(late.date, (127 << 9) | (12 << 5) | 31);
}

} // namespace

TEST(ZipRecords, CommentIsCutToItsFieldAndNeverInsideACharacter) {
    // Every character takes two bytes, so a cut at the odd limit of 65535 would leave half of one.
    std::string accents;
    while (accents.size() < 70000)
        accents += "\xc3\xa9"; // é
    for (const std::string& comment : {std::string("Deixados de fora:\r\n"), accents}) {
        std::string r = EndRecords(3, 100, 50, {}, comment);
        size_t length = le(r, 20, 2);
        EXPECT_EQ(r.size(), 22 + length);
        EXPECT_EQ(r.substr(22), comment.substr(0, length));
        EXPECT_LE(length, 0xFFFFu);
        // With the check above, this leaves 65534 or 65535 for the long comment, and the last
        // check rules out 65535. The short comment must come through whole.
        EXPECT_GE(length, std::min<size_t>(comment.size(), 0xFFFF - 1));
        EXPECT_NE(static_cast<uint8_t>(comment[length - 1]), 0xC3) << "cut inside a character";
    }
}
