// The archive test: end records, central directory, local headers and every entry's data.
#include "ArchiveTest.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace archiver {

namespace {

// Put together byte by byte, so `p` needs no alignment and the host's byte order does not matter.
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t* p) {
    return le16(p) | static_cast<uint32_t>(le16(p + 2)) << 16;
}
uint64_t le64(const uint8_t* p) {
    return le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32;
}

// Carries the text of the first thing found wrong from any depth of the test up to testArchive,
// which turns it into a result.
struct Problem {
    std::string text;
};

[[noreturn]] void wrong(std::string text) {
    throw Problem{std::move(text)};
}

// One file as the central directory describes it; `offset` is where its local header starts.
struct Entry {
    std::string name;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t compressed = 0, uncompressed = 0, offset = 0;
};

// Tests one archive: run finds the directory from the end of the file, then follows each entry to
// its local header and hands its data to checkData. All reading goes through read and its cached
// block. The buffers and the inflate state are set up once and used again for each entry.
class Tester {
public:
    explicit Tester(ArchiveBytes& archive)
        : archive_(archive), buffer_(BufferSize), out_(BufferSize), block_(BlockSize) {
        // Negative window bits select raw deflate: ZIP entries carry no zlib header or checksum
        // around their data.
        if (inflateInit2(&z_, -MAX_WBITS) != Z_OK)
            throw std::bad_alloc();
    }
    ~Tester() { inflateEnd(&z_); }

    // Reads through a block cache: the entries are read in order, most of them small, and each
    // read of the file is a system call (under Wine a slow one).
    void read(uint64_t offset, void* into, size_t length, const std::string& what) {
        // The offset is compared first, so the subtraction cannot wrap below zero.
        if (offset > archive_.size() || length > archive_.size() - offset)
            wrong("cannot read " + what);
        auto* p = static_cast<uint8_t*>(into);
        while (length > 0) {
            if (offset < blockAt_ || offset >= blockAt_ + blockLength_) {
                // A request of a block or more gains nothing from the cache and goes straight to
                // the caller's memory; the cached block stays valid.
                if (length >= BlockSize) {
                    if (!archive_.readAt(offset, p, length))
                        wrong("cannot read " + what);
                    return;
                }
                // The block starts at the wanted offset, not at a multiple of its size, so reading
                // forwards in 256 KiB pieces costs one archive read for every four.
                blockAt_ = offset;
                blockLength_ =
                    static_cast<size_t>(std::min<uint64_t>(BlockSize, archive_.size() - offset));
                if (!archive_.readAt(blockAt_, block_.data(), blockLength_)) {
                    // The block may be partly overwritten by now; a length of zero keeps it from
                    // being served later.
                    blockLength_ = 0;
                    wrong("cannot read " + what);
                }
            }
            size_t at = static_cast<size_t>(offset - blockAt_);
            // A request that crosses the block's end takes what is left of it, and the next round
            // loads the following block.
            size_t n = std::min(length, blockLength_ - at);
            std::copy(block_.begin() + at, block_.begin() + at + n, p);
            p += n;
            offset += n;
            length -= n;
        }
    }

    void checkData(const Entry& e, uint64_t start) {
        if (start > archive_.size() || e.compressed > archive_.size() - start)
            wrong("the data of \"" + e.name + "\" runs past the end of the archive");
        uint32_t crc = 0;
        uint64_t produced = 0;
        if (e.method == 0) {
            if (e.compressed != e.uncompressed)
                wrong("stored entry \"" + e.name + "\" has two different sizes");
            for (uint64_t done = 0; done < e.compressed;) {
                size_t n = static_cast<size_t>(std::min<uint64_t>(BufferSize, e.compressed - done));
                read(start + done, buffer_.data(), n, "the data of \"" + e.name + "\"");
                crc = static_cast<uint32_t>(crc32(crc, buffer_.data(), static_cast<uInt>(n)));
                done += n;
            }
            produced = e.compressed;
        } else if (e.method == 8) {
            z_stream& z = z_;
            // Every entry is a deflate stream of its own; the reset drops the state of the one
            // before without allocating again.
            inflateReset(&z);
            z.avail_in = 0;
            std::vector<uint8_t>& out = out_;
            uint64_t done = 0;
            int rc = Z_OK;
            while (rc != Z_STREAM_END) {
                // inflate may stop because the output is full, with input left over; that must be
                // used up before the buffer is filled again.
                if (z.avail_in == 0) {
                    if (done == e.compressed)
                        wrong("the deflate data of \"" + e.name + "\" ends too early");
                    size_t n =
                        static_cast<size_t>(std::min<uint64_t>(BufferSize, e.compressed - done));
                    read(start + done, buffer_.data(), n, "the data of \"" + e.name + "\"");
                    done += n;
                    z.next_in = buffer_.data();
                    z.avail_in = static_cast<uInt>(n);
                }
                z.next_out = out.data();
                z.avail_out = static_cast<uInt>(out.size());
                rc = inflate(&z, Z_NO_FLUSH);
                // Both buffers have room for progress here, so any other code, Z_BUF_ERROR
                // included, counts as damage.
                if (rc != Z_OK && rc != Z_STREAM_END)
                    wrong("the deflate data of \"" + e.name + "\" is damaged");
                size_t n = out.size() - z.avail_out;
                crc = static_cast<uint32_t>(crc32(crc, out.data(), static_cast<uInt>(n)));
                produced += n;
            }
            // The stream must end exactly at the last compressed byte: neither input left in the
            // buffer nor bytes still unread are accepted.
            if (z.avail_in != 0 || done != e.compressed)
                wrong("the deflate data of \"" + e.name + "\" is shorter than its size");
        } else {
            wrong("\"" + e.name + "\" uses an unknown method");
        }
        if (produced != e.uncompressed)
            wrong("\"" + e.name + "\" holds " + std::to_string(produced) + " bytes, not " +
                  std::to_string(e.uncompressed));
        if (crc != e.crc)
            wrong("\"" + e.name + "\" has a wrong CRC");
    }

    ArchiveTestResult run(uint64_t expectedEntries) {
        uint64_t size = archive_.size();
        // Enough for the longest comment, 65,535 bytes, the 22-byte end record, the 20-byte ZIP64
        // locator and a 56-byte ZIP64 end record.
        size_t tailLength = static_cast<size_t>(std::min<uint64_t>(size, 0xFFFF + 22 + 20 + 56));
        std::vector<uint8_t> tail(tailLength);
        read(size - tailLength, tail.data(), tailLength, "the end of the archive");
        size_t end = std::string::npos;
        // Goes backwards from the last place where the 22-byte record fits: with a tail of 100
        // bytes, from 78 down to 0. A tail under 22 bytes gives no round. The comment length must
        // reach exactly to the end of the file, so a signature that merely occurs in the comment
        // is normally passed over.
        for (size_t i = tailLength >= 22 ? tailLength - 22 + 1 : 0; i-- > 0;)
            if (le32(&tail[i]) == 0x06054b50 && i + 22 + le16(&tail[i + 20]) == tailLength) {
                end = i;
                break;
            }
        if (end == std::string::npos)
            wrong("no end of central directory record");
        const uint8_t* eocd = &tail[end];
        uint64_t count = le16(eocd + 10), cdSize = le32(eocd + 12), cdOffset = le32(eocd + 16);
        // One field at its marker is enough to need the ZIP64 record, and then all three values
        // are taken from there.
        if (count == 0xFFFF || cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF) {
            // The locator stands directly before the end record; its offset of the ZIP64 end
            // record is 8 bytes in.
            if (end < 20 || le32(&tail[end - 20]) != 0x07064b50)
                wrong("no ZIP64 end record locator");
            uint64_t at = le64(&tail[end - 20 + 8]);
            uint8_t record[56];
            read(at, record, sizeof record, "the ZIP64 end record");
            if (le32(record) != 0x06064b50)
                wrong("no ZIP64 end record");
            count = le64(record + 32);
            cdSize = le64(record + 40);
            cdOffset = le64(record + 48);
        }
        if (count != expectedEntries)
            wrong("the central directory holds " + std::to_string(count) + " entries, not " +
                  std::to_string(expectedEntries));
        std::vector<uint8_t> cd(static_cast<size_t>(cdSize));
        read(cdOffset, cd.data(), cd.size(), "the central directory");
        size_t p = 0;
        for (uint64_t i = 0; i < count; ++i) {
            if (p + 46 > cd.size() || le32(&cd[p]) != 0x02014b50)
                wrong("central directory entry " + std::to_string(i + 1) + " is damaged");
            Entry e;
            e.method = le16(&cd[p + 10]);
            e.crc = le32(&cd[p + 16]);
            e.compressed = le32(&cd[p + 20]);
            e.uncompressed = le32(&cd[p + 24]);
            size_t nameLength = le16(&cd[p + 28]), extraLength = le16(&cd[p + 30]),
                   commentLength = le16(&cd[p + 32]);
            e.offset = le32(&cd[p + 42]);
            if (p + 46 + nameLength + extraLength + commentLength > cd.size())
                wrong("central directory entry " + std::to_string(i + 1) + " is damaged");
            e.name.assign(reinterpret_cast<const char*>(&cd[p + 46]), nameLength);
            for (size_t x = p + 46 + nameLength; x + 4 <= p + 46 + nameLength + extraLength;) {
                uint16_t tag = le16(&cd[x]), length = le16(&cd[x + 2]);
                if (tag == 0x0001) {
                    size_t f = x + 4, fieldsEnd = x + 4 + length;
                    // The field holds only the values whose 32-bit form is at the marker, in this
                    // fixed order. When only the offset is, the first 8 bytes are the offset, not
                    // a size.
                    for (uint64_t* v : {&e.uncompressed, &e.compressed, &e.offset})
                        if (*v == 0xFFFFFFFF) {
                            if (f + 8 > fieldsEnd)
                                wrong("the ZIP64 field of \"" + e.name + "\" is short");
                            *v = le64(&cd[f]);
                            f += 8;
                        }
                }
                x += 4 + length;
            }
            p += 46 + nameLength + extraLength + commentLength;

            uint8_t local[30];
            read(e.offset, local, sizeof local, "the local header of \"" + e.name + "\"");
            if (le32(local) != 0x04034b50)
                wrong("the local header of \"" + e.name + "\" is missing");
            // The local header has its own extra field, which can differ in length from the
            // central one, so the start of the data must be worked out from these lengths. Sizes
            // and CRC are still taken from the central directory.
            size_t localName = le16(local + 26), localExtra = le16(local + 28);
            std::string name(localName, '\0');
            read(e.offset + 30, name.data(), localName, "the local header of \"" + e.name + "\"");
            if (name != e.name)
                wrong("the local header of \"" + e.name + "\" names \"" + name + "\"");
            checkData(e, e.offset + 30 + localName + localExtra);
            ++entries_;
        }
        ArchiveTestResult result;
        result.ok = true;
        result.entries = entries_;
        return result;
    }

private:
    static constexpr size_t BufferSize = 256 * 1024, BlockSize = 1 << 20;
    ArchiveBytes& archive_;
    std::vector<uint8_t> buffer_, out_, block_;
    uint64_t blockAt_ = 0;
    size_t blockLength_ = 0;
    z_stream z_{};
    uint64_t entries_ = 0;
};

} // namespace

ArchiveTestResult testArchive(ArchiveBytes& archive, uint64_t expectedEntries) {
    // Made outside the try block, and only Problem is caught below: a bad_alloc from the set-up or
    // the test reaches the caller instead of being reported as a damaged archive.
    Tester tester(archive);
    try {
        return tester.run(expectedEntries);
    } catch (const Problem& p) {
        ArchiveTestResult result;
        result.problem = p.text;
        return result;
    }
}

} // namespace archiver
