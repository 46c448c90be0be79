// A small reader of ZIP archives for the tests, written from the format, not from the writer:
// the end record, the central directory, each entry's data inflated by zlib.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace archiver::fake {

// Values come from the central header, except localExtra, which is copied from the local one so
// that the two headers' extra fields can be told apart. The data is uncompressed and has passed
// the size and CRC check.
struct ReadEntry {
    uint16_t method = 0;
    uint16_t time = 0, date = 0;
    uint32_t externalAttrs = 0;
    std::string localExtra, centralExtra; // the extra fields of each header
    std::string data;
    uint32_t offset = 0; // of its local header
};

// A name that occurs twice stays twice in the names, while the map keeps the later entry.
struct ReadArchive {
    std::map<std::string, ReadEntry> entries;
    std::vector<std::string> names; // in the central directory's order
    std::string comment;
};

// Little-endian, so the loop runs from the highest byte down: 34 12 gives 0x12, then 0x1234. The
// result holds at most 4 bytes.
inline uint32_t Le(const std::string& b, size_t at, int bytes) {
    if (at + bytes > b.size())
        throw std::runtime_error("read past the end");
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(b[at + i]);
    return v;
}

// Reads an archive without ZIP64 records; throws on anything it cannot read.
inline ReadArchive ReadZip(const std::string& b) {
    // Searched from the back, because the end record follows all the entries' data.
    size_t end = b.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos)
        throw std::runtime_error("no end record");
    ReadArchive archive;
    uint32_t count = Le(b, end + 10, 2), at = Le(b, end + 16, 4);
    archive.comment = b.substr(end + 22, Le(b, end + 20, 2));
    for (uint32_t i = 0; i < count; ++i) {
        if (Le(b, at, 4) != 0x02014b50)
            throw std::runtime_error("bad central header");
        ReadEntry e;
        e.method = static_cast<uint16_t>(Le(b, at + 10, 2));
        e.time = static_cast<uint16_t>(Le(b, at + 12, 2));
        e.date = static_cast<uint16_t>(Le(b, at + 14, 2));
        uint32_t crc = Le(b, at + 16, 4), packed = Le(b, at + 20, 4), size = Le(b, at + 24, 4);
        uint32_t nameLength = Le(b, at + 28, 2), extra = Le(b, at + 30, 2),
                 comment = Le(b, at + 32, 2);
        e.externalAttrs = Le(b, at + 38, 4);
        uint32_t local = Le(b, at + 42, 4);
        std::string name = b.substr(at + 46, nameLength);
        e.centralExtra = b.substr(at + 46 + nameLength, extra);
        // Moves to the next central header; from here on this entry is read through its local
        // offset alone.
        at += 46 + nameLength + extra + comment;
        if (Le(b, local, 4) != 0x04034b50 || b.substr(local + 30, nameLength) != name)
            throw std::runtime_error("bad local header for " + name);
        e.localExtra = b.substr(local + 30 + nameLength, Le(b, local + 28, 2));
        e.offset = local;
        // The extra length must be the local header's own, since the central header's extra fields
        // can differ in size.
        size_t data = local + 30 + nameLength + Le(b, local + 28, 2);
        std::string packedBytes = b.substr(data, packed);
        if (e.method == 0) {
            e.data = packedBytes;
        } else if (e.method == 8) {
            e.data.resize(size);
            z_stream z{};
            // Negative window bits select raw deflate: ZIP entries carry no zlib header or
            // checksum.
            inflateInit2(&z, -MAX_WBITS);
            z.next_in = reinterpret_cast<Bytef*>(packedBytes.data());
            z.avail_in = static_cast<uInt>(packedBytes.size());
            z.next_out = reinterpret_cast<Bytef*>(e.data.data());
            z.avail_out = size;
            int rc = inflate(&z, Z_FINISH);
            inflateEnd(&z);
            // The stream must end exactly where both the packed bytes and the declared size do.
            // The inflate state is already released, so throwing here leaks nothing.
            if (rc != Z_STREAM_END || z.avail_in != 0 || z.avail_out != 0)
                throw std::runtime_error("bad deflate data in " + name);
        } else {
            throw std::runtime_error("unknown method");
        }
        // The size comparison matters for stored entries; inflated data was sized from the header
        // beforehand.
        if (e.data.size() != size ||
            crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), size) != crc)
            throw std::runtime_error("wrong size or CRC for " + name);
        archive.names.push_back(name);
        archive.entries[name] = std::move(e);
    }
    return archive;
}

} // namespace archiver::fake
