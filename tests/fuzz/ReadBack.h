// A reader of finished archives written from the ZIP format alone, sharing nothing with the
// archiver's readers: the end records (ZIP64 ones too), the central directory, each entry's local
// header and its data through zlib. What a fuzz target compares a new archive's contents with.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

namespace archiver::fuzz {

// ReadBack has ReadEndRecords locate the central directory, then walks its headers in file order,
// holds each against its local header and stores the unpacked data in a map by name. Numbers in
// the records are read through readback::Field, whose exception on a read past the end turns a
// wild offset into a refusal: ReadEndRecords answers it with false, ReadBack lets it out to its
// caller. The result owns copies of the bytes, so the input string need not outlive it.
struct ReadBackEntry {
    std::uint64_t localOffset = 0; // the local header
    std::uint64_t dataOffset = 0;  // its data
    std::string data;              // inflated
};

struct ReadBackArchive {
    std::map<std::string, ReadBackEntry> entries;
    std::uint64_t centralOffset = 0;
    std::string comment;
};

namespace readback {

// Reads a little-endian number of at most 8 bytes. The bound is tested by subtraction because at +
// bytes could wrap for an offset near 2^64 taken from the input.
inline std::uint64_t Field(const std::string& b, std::uint64_t at, int bytes) {
    if (at > b.size() || static_cast<std::uint64_t>(bytes) > b.size() - at)
        throw std::runtime_error("a record runs past the end of the file");
    // Starting from the last byte puts the first one lowest: 50 4B 05 06 gives 0x06054b50. The
    // cast keeps a byte above 0x7F from being sign-extended over the higher ones.
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | static_cast<std::uint8_t>(b[static_cast<std::size_t>(at) + i]);
    return v;
}

// Unpacks in a single call into a buffer of the claimed size, so the caller must bound that size
// first.
inline std::string Inflated(const std::string& packed, std::uint64_t size) {
    std::string out(static_cast<std::size_t>(size), '\0');
    z_stream z{};
    // Negative window bits mean raw deflate, as ZIP stores it, with no zlib header or trailer.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        throw std::runtime_error("zlib");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&z, Z_FINISH);
    // The stream must end, use up its input and fill the output: one that gives 90 bytes for a
    // claimed 100 leaves avail_out at 10 and fails.
    bool whole = rc == Z_STREAM_END && z.avail_in == 0 && z.avail_out == 0;
    inflateEnd(&z);
    if (!whole)
        throw std::runtime_error("deflate data that does not inflate to its size");
    return out;
}

} // namespace readback

struct EndRecords {
    std::uint64_t count = 0, size = 0, offset = 0; // of the central directory
    std::uint64_t directoryEnd = 0;                // where the end records begin
    std::string comment;
};

// The end record whose comment ends the file, and the ZIP64 ones where its fields say so; false
// when they are not there or the directory does not end where they begin.
inline bool ReadEndRecords(const std::string& b, EndRecords& r) {
    try {
        using readback::Field;
        if (b.size() < 22)
            return false;
        std::uint64_t end = b.size() - 22;
        // Searches backwards from the last place a record fits. The comment length must reach
        // exactly to the end of the file, so a signature that merely occurs inside a comment is
        // normally passed over. With a 3-byte comment the match is at size - 25.
        while (Field(b, end, 4) != 0x06054b50 || end + 22 + Field(b, end + 20, 2) != b.size()) {
            // A comment has at most 0xFFFF bytes, which bounds the search; the test for 0 keeps
            // the unsigned position from wrapping.
            if (end == 0 || b.size() - end > 22 + 0xFFFF)
                return false;
            --end;
        }
        r.comment = b.substr(static_cast<std::size_t>(end + 22));
        r.count = Field(b, end + 10, 2);
        r.size = Field(b, end + 12, 4);
        r.offset = Field(b, end + 16, 4);
        r.directoryEnd = end;
        if (r.count == 0xFFFF || r.size == 0xFFFFFFFF || r.offset == 0xFFFFFFFF) {
            // The ZIP64 locator is 20 bytes long and sits right before the end record; its offset
            // of the ZIP64 record is 8 bytes in, hence end - 12.
            if (end < 20 || Field(b, end - 20, 4) != 0x07064b50)
                return false;
            std::uint64_t record = Field(b, end - 12, 8);
            // The order matters: record > end - 20 must be ruled out before the subtraction, which
            // would otherwise wrap and pass.
            if (Field(b, record, 4) != 0x06064b50 || record > end - 20 || end - 20 - record < 56)
                return false;
            r.count = Field(b, record + 32, 8);
            r.size = Field(b, record + 40, 8);
            r.offset = Field(b, record + 48, 8);
            r.directoryEnd = record;
        }
        return r.offset <= r.directoryEnd && r.directoryEnd - r.offset == r.size;
    } catch (const std::runtime_error&) {
        return false;
    }
}

// Throws std::runtime_error on anything that is not a sound archive: besides the records' own
// bounds, each local header must give the method, flags, CRC and sizes of its central one.
inline ReadBackArchive ReadBack(const std::string& b) {
    using readback::Field;
    EndRecords end;
    if (!ReadEndRecords(b, end))
        throw std::runtime_error("no end records, or a directory not where they say");
    ReadBackArchive archive;
    archive.comment = end.comment;
    const std::uint64_t count = end.count, offset = end.offset, directoryEnd = end.directoryEnd;
    archive.centralOffset = offset;
    std::uint64_t at = offset;
    // A huge count cannot keep this running: each pass moves at least 46 bytes on, until a read or
    // the directoryEnd check throws.
    for (std::uint64_t i = 0; i < count; ++i) {
        if (Field(b, at, 4) != 0x02014b50)
            throw std::runtime_error("no central header");
        std::uint64_t flags = Field(b, at + 8, 2), method = Field(b, at + 10, 2),
                      crc = Field(b, at + 16, 4);
        std::uint64_t packed = Field(b, at + 20, 4), unpacked = Field(b, at + 24, 4);
        std::uint64_t nameLength = Field(b, at + 28, 2), extraLength = Field(b, at + 30, 2),
                      commentLength = Field(b, at + 32, 2), local = Field(b, at + 42, 4);
        std::string name =
            b.substr(static_cast<std::size_t>(at + 46), static_cast<std::size_t>(nameLength));
        for (std::uint64_t x = at + 46 + nameLength; x + 4 <= at + 46 + nameLength + extraLength;) {
            std::uint64_t tag = Field(b, x, 2), length = Field(b, x + 2, 2), f = x + 4;
            // ZIP64 values are present only for the fields that hold the marker, in this fixed
            // order. If unpacked and local are marked but packed is not, unpacked is at f and
            // local at f + 8.
            if (tag == 0x0001)
                for (std::uint64_t* v : {&unpacked, &packed, &local})
                    if (*v == 0xFFFFFFFF) {
                        if (f + 8 > x + 4 + length)
                            throw std::runtime_error("a ZIP64 field too short in " + name);
                        *v = Field(b, f, 8);
                        f += 8;
                    }
            x += 4 + length;
        }
        at += 46 + nameLength + extraLength + commentLength;
        if (at > directoryEnd)
            throw std::runtime_error("the central directory runs into the end records");
        if (Field(b, local, 4) != 0x04034b50 || Field(b, local + 26, 2) != nameLength ||
            b.compare(static_cast<std::size_t>(local + 30), static_cast<std::size_t>(nameLength),
                      name) != 0)
            throw std::runtime_error("no local header of that name for " + name);
        std::uint64_t localPacked = Field(b, local + 18, 4),
                      localUnpacked = Field(b, local + 22, 4);
        std::uint64_t localExtra = local + 30 + nameLength,
                      localExtraEnd = localExtra + Field(b, local + 28, 2);
        for (std::uint64_t x = localExtra; x + 4 <= localExtraEnd;) {
            std::uint64_t length = Field(b, x + 2, 2);
            if (Field(b, x, 2) == 0x0001 && length >= 16 && localUnpacked == 0xFFFFFFFF &&
                localPacked == 0xFFFFFFFF) {
                localUnpacked = Field(b, x + 4, 8);
                localPacked = Field(b, x + 12, 8);
            }
            x += 4 + length;
        }
        // Compared once ZIP64 values are resolved, so sizes may be held in different forms in the
        // two headers.
        if (Field(b, local + 6, 2) != flags || Field(b, local + 8, 2) != method ||
            Field(b, local + 14, 4) != crc || localPacked != packed || localUnpacked != unpacked)
            throw std::runtime_error("a local header that differs from its central one for " +
                                     name);
        ReadBackEntry e;
        e.localOffset = local;
        e.dataOffset = local + 30 + nameLength + Field(b, local + 28, 2);
        // The first test guards the subtraction in the second; together they ensure that substr
        // below gets all of the packed bytes.
        if (e.dataOffset > offset || packed > offset - e.dataOffset)
            throw std::runtime_error("data that runs into the central directory in " + name);
        std::string stored =
            b.substr(static_cast<std::size_t>(e.dataOffset), static_cast<std::size_t>(packed));
        if (method == 0 && packed == unpacked)
            e.data = std::move(stored);
        else if (method == 8 && unpacked / 1032 <= packed)
            e.data = readback::Inflated(stored, unpacked);
        else
            throw std::runtime_error("an unknown method, or more than deflate gives, in " + name);
        if (crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                  static_cast<uInt>(e.data.size())) != crc)
            throw std::runtime_error("a wrong CRC in " + name);
        // Refusing duplicates keeps the map's size equal to the directory's count, which a caller
        // can then compare.
        if (!archive.entries.emplace(name, std::move(e)).second)
            throw std::runtime_error("two entries named " + name);
    }
    // Catches a count that is too low: headers left unread would leave at short of directoryEnd.
    if (at != directoryEnd)
        throw std::runtime_error("the central directory holds more than its entries");
    return archive;
}

} // namespace archiver::fuzz
