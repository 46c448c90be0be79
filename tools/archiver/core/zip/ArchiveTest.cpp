// The archive test: end records, central directory, local headers and every entry's data.
#include "core/zip/ArchiveTest.h"
#include "core/Outcome.h"
#include "core/zip/ChunkDeflater.h" // Crc32Of
#include "core/zip/ZipRecords.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace archiver {

namespace {

struct Problem {
    std::string text;
};

[[noreturn]] void Wrong(std::string text) {
    throw Problem{std::move(text)};
}

struct Entry {
    std::string name;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t compressed = 0, uncompressed = 0, offset = 0;
};

class Tester {
public:
    explicit Tester(ArchiveBytes& archive) : archive_(archive), window_(WindowSize) {}
    ~Tester() {
        if (inflating_)
            inflateEnd(&z_);
        libdeflate_free_decompressor(parts_);
    }
    Tester(const Tester&) = delete;
    Tester& operator=(const Tester&) = delete;

    // The entries are read in the order they were written: through a window of the archive, so
    // that a small entry costs no read of its own (each read is a system call, under Wine a
    // slow one).
    void Read(uint64_t offset, void* into, size_t length, const std::string& what) {
        if (offset > archive_.Size() || length > archive_.Size() - offset)
            Wrong(readBack::CannotRead(what));
        uint8_t* to = static_cast<uint8_t*>(into);
        while (length > 0) {
            if (offset < windowStart_ || offset >= windowStart_ + windowLength_) {
                if (length >= WindowSize) {
                    if (!archive_.ReadAt(offset, to, length))
                        Wrong(readBack::CannotRead(what));
                    return;
                }
                windowStart_ = offset;
                windowLength_ =
                    static_cast<size_t>(std::min<uint64_t>(WindowSize, archive_.Size() - offset));
                if (!archive_.ReadAt(offset, window_.data(), windowLength_)) {
                    windowLength_ = 0;
                    Wrong(readBack::CannotRead(what));
                }
            }
            size_t at = static_cast<size_t>(offset - windowStart_);
            size_t n = std::min(length, windowLength_ - at);
            std::copy(window_.data() + at, window_.data() + at + n, to);
            to += n;
            offset += n;
            length -= n;
        }
    }

    // The bytes at `offset`, `length` of them (at most WindowSize), in the window.
    const uint8_t* View(uint64_t offset, size_t length) {
        if (offset < windowStart_ || offset + length > windowStart_ + windowLength_) {
            windowStart_ = offset;
            windowLength_ =
                static_cast<size_t>(std::min<uint64_t>(WindowSize, archive_.Size() - offset));
            if (!archive_.ReadAt(offset, window_.data(), windowLength_)) {
                windowLength_ = 0;
                return nullptr;
            }
        }
        return window_.data() + (offset - windowStart_);
    }

    // Deflate data as the writer makes it: parts of at most PartOutput bytes each, deflated
    // alone, each but the last ending on an empty stored block. Read part by part with
    // libdeflate, which inflates about twice as fast as zlib, straight from the window. False
    // when the data is not of that kind or does not read (a part larger than that, one that
    // refers back to an earlier part, damage of any kind): zlib then reads it from its start,
    // and its verdict stands. What is read here is read as zlib reads it; it still has to match
    // the entry's size and CRC.
    bool InflateParts(const Entry& e, uint64_t start, uint32_t& crc, uint64_t& produced) {
        if (!parts_) {
            parts_ = libdeflate_alloc_decompressor();
            if (!parts_)
                throw std::bad_alloc();
        }
        // Room for one part, or for the whole entry when it is smaller: more is a wrong size.
        const size_t room = static_cast<size_t>(
            std::max<uint64_t>(1, std::min<uint64_t>(PartOutput, e.uncompressed)));
        if (partOut_.size() < room)
            partOut_.resize(room);
        crc = 0;
        produced = 0;
        for (uint64_t done = 0; done < e.compressed;) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(WindowSize, e.compressed - done));
            const uint8_t* in = View(start + done, n);
            if (!in)
                return false;
            size_t used = 0, got = 0;
            int final = 0;
            if (libdeflate_deflate_decompress_part(parts_, in, n, partOut_.data(), partOut_.size(),
                                                   &used, &got, &final) != LIBDEFLATE_SUCCESS ||
                used == 0)
                return false;
            crc = Crc32Of(crc, partOut_.data(), got);
            produced += got;
            done += used;
            if (final)
                return done == e.compressed;
            if (produced > e.uncompressed)
                return false;
        }
        return false; // no final block
    }

    void CheckData(const Entry& e, uint64_t start) {
        if (start > archive_.Size() || e.compressed > archive_.Size() - start)
            Wrong(readBack::DataPastEnd(e.name));
        uint32_t crc = 0;
        uint64_t produced = 0;
        if (e.method == MethodStored) {
            if (e.compressed != e.uncompressed)
                Wrong(readBack::StoredSizesDiffer(e.name));
            // Checked where it lies in the window.
            for (uint64_t done = 0; done < e.compressed;) {
                size_t n = static_cast<size_t>(std::min<uint64_t>(WindowSize, e.compressed - done));
                const uint8_t* data = View(start + done, n);
                if (!data)
                    Wrong(readBack::CannotRead(readBack::TheData(e.name)));
                crc = Crc32Of(crc, data, n);
                done += n;
            }
            produced = e.compressed;
        } else if (e.method == MethodDeflated && InflateParts(e, start, crc, produced)) {
            // Read part by part.
        } else if (e.method == MethodDeflated) {
            crc = 0;
            produced = 0;
            buffer_.resize(BufferSize);
            out_.resize(BufferSize);
            // One inflate state for all entries: made once, reset for each.
            if (!inflating_) {
                if (inflateInit2(&z_, -MAX_WBITS) != Z_OK)
                    throw std::bad_alloc();
                inflating_ = true;
            } else if (inflateReset(&z_) != Z_OK) {
                throw std::bad_alloc();
            }
            z_stream& z = z_;
            z.avail_in = 0; // nothing left over from an entry found damaged
            std::vector<uint8_t>& out = out_;
            uint64_t done = 0;
            int rc = Z_OK;
            while (rc != Z_STREAM_END) {
                if (z.avail_in == 0) {
                    if (done == e.compressed)
                        Wrong(readBack::DeflateEndsEarly(e.name));
                    size_t n =
                        static_cast<size_t>(std::min<uint64_t>(BufferSize, e.compressed - done));
                    Read(start + done, buffer_.data(), n, readBack::TheData(e.name));
                    done += n;
                    z.next_in = buffer_.data();
                    z.avail_in = static_cast<uInt>(n);
                }
                z.next_out = out.data();
                z.avail_out = static_cast<uInt>(out.size());
                rc = inflate(&z, Z_NO_FLUSH);
                if (rc != Z_OK && rc != Z_STREAM_END)
                    Wrong(readBack::DeflateDamaged(e.name));
                size_t n = out.size() - z.avail_out;
                crc = Crc32Of(crc, out.data(), n);
                produced += n;
            }
            if (z.avail_in != 0 || done != e.compressed)
                Wrong(readBack::DeflateShort(e.name));
        } else {
            Wrong(readBack::UnknownMethod(e.name));
        }
        if (produced != e.uncompressed)
            Wrong(readBack::SizeDiffers(e.name, produced, e.uncompressed));
        if (crc != e.crc)
            Wrong(readBack::CrcDiffers(e.name));
    }

    // Reads the end records and the central directory.
    std::vector<Entry> Entries(uint64_t expectedEntries) {
        uint64_t size = archive_.Size();
        size_t tailLength = static_cast<size_t>(std::min<uint64_t>(size, 0xFFFF + 22 + 20 + 56));
        std::vector<uint8_t> tail(tailLength);
        Read(size - tailLength, tail.data(), tailLength, readBack::TheEnd);
        size_t end = std::string::npos;
        for (size_t i = tailLength >= 22 ? tailLength - 22 + 1 : 0; i-- > 0;)
            if (Le32(&tail[i]) == EndSignature && i + 22 + Le16(&tail[i + 20]) == tailLength) {
                end = i;
                break;
            }
        if (end == std::string::npos)
            Wrong(readBack::NoEndRecord);
        const uint8_t* eocd = &tail[end];
        uint64_t count = Le16(eocd + 10), cdSize = Le32(eocd + 12), cdOffset = Le32(eocd + 16);
        if (count == 0xFFFF || cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF) {
            if (end < 20 || Le32(&tail[end - 20]) != Zip64LocatorSignature)
                Wrong(readBack::NoZip64Locator);
            uint64_t at = Le64(&tail[end - 20 + 8]);
            uint8_t record[56];
            Read(at, record, sizeof record, readBack::TheZip64End);
            if (Le32(record) != Zip64EndSignature)
                Wrong(readBack::NoZip64End);
            count = Le64(record + 32);
            cdSize = Le64(record + 40);
            cdOffset = Le64(record + 48);
        }
        if (count != expectedEntries)
            Wrong(readBack::EntryCount(count, expectedEntries));
        // Read through the window, a header at a time: a central directory of many small files
        // is megabytes, and no copy of it is kept.
        if (cdOffset > size || cdSize > size - cdOffset)
            Wrong(readBack::CannotRead(readBack::TheCentralDirectory));
        std::vector<Entry> all;
        all.reserve(static_cast<size_t>(count));
        uint64_t p = 0;
        for (uint64_t i = 0; i < count; ++i) {
            auto damaged = [&] { Wrong(readBack::CentralEntryDamaged(i + 1)); };
            if (p + 46 > cdSize)
                damaged();
            const uint8_t* h = View(cdOffset + p, 46);
            if (!h)
                Wrong(readBack::CannotRead(readBack::TheCentralDirectory));
            if (Le32(h) != CentralHeaderSignature)
                damaged();
            size_t nameLength = Le16(h + 28), extraLength = Le16(h + 30),
                   commentLength = Le16(h + 32);
            size_t total = 46 + nameLength + extraLength + commentLength;
            if (p + total > cdSize)
                damaged();
            h = View(cdOffset + p, total); // the whole header, at most 192 KiB
            if (!h)
                Wrong(readBack::CannotRead(readBack::TheCentralDirectory));
            Entry e;
            e.method = Le16(h + 10);
            e.crc = Le32(h + 16);
            e.compressed = Le32(h + 20);
            e.uncompressed = Le32(h + 24);
            e.offset = Le32(h + 42);
            e.name.assign(reinterpret_cast<const char*>(h + 46), nameLength);
            const size_t extraEnd = 46 + nameLength + extraLength;
            for (size_t x = 46 + nameLength; x + 4 <= extraEnd;) {
                uint16_t tag = Le16(h + x), length = Le16(h + x + 2);
                if (tag == TagZip64) {
                    size_t f = x + 4, fieldsEnd = std::min(x + 4 + length, extraEnd);
                    for (uint64_t* v : {&e.uncompressed, &e.compressed, &e.offset})
                        if (*v == 0xFFFFFFFF) {
                            if (f + 8 > fieldsEnd)
                                Wrong(readBack::Zip64FieldShort(e.name));
                            *v = Le64(h + f);
                            f += 8;
                        }
                }
                x += 4 + length;
            }
            p += total;
            all.push_back(std::move(e));
        }
        return all;
    }

    // The local header and the data of one entry.
    void Check(const Entry& e) {
        uint8_t local[30];
        Read(e.offset, local, sizeof local, readBack::TheLocalHeader(e.name));
        if (Le32(local) != LocalHeaderSignature)
            Wrong(readBack::LocalHeaderMissing(e.name));
        size_t localName = Le16(local + 26), localExtra = Le16(local + 28);
        std::string name(localName, '\0');
        Read(e.offset + 30, name.data(), localName, readBack::TheLocalHeader(e.name));
        if (name != e.name)
            Wrong(readBack::LocalHeaderNames(e.name, name));
        CheckData(e, e.offset + 30 + localName + localExtra);
    }

private:
    static constexpr size_t BufferSize = 256 * 1024;
    // The writer's parts hold 1 MiB of a file each (ChunkSize), and a part deflates to at most a
    // little more than it holds: the window holds a whole part with room to spare.
    static constexpr size_t PartOutput = 1024 * 1024;
    static constexpr size_t WindowSize = PartOutput + 64 * 1024;
    ArchiveBytes& archive_;
    std::vector<uint8_t> buffer_, out_; // for zlib, when it reads
    std::vector<uint8_t> window_;
    uint64_t windowStart_ = 0;
    size_t windowLength_ = 0;
    z_stream z_{};
    bool inflating_ = false;
    libdeflate_decompressor* parts_ = nullptr;
    std::vector<uint8_t> partOut_;
};

} // namespace

ArchiveTestResult TestArchive(ArchiveBytes& archive, uint64_t expectedEntries, int threads,
                              uint64_t batchBytes) {
    ArchiveTestResult result;
    std::vector<Entry> entries;
    try {
        entries = Tester(archive).Entries(expectedEntries);
    } catch (const Problem& p) {
        result.problem = p.text;
        return result;
    }
    // Runs of consecutive entries, each about `batchBytes` of data to check, handed to the threads
    // as they come free; each run is read in order through its thread's window. The problem
    // reported is the first in archive order, whatever the threads' timing.
    std::vector<size_t> bounds{0};
    uint64_t weight = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        weight += entries[i].uncompressed + 16 * 1024; // a few reads for each entry
        if (weight >= batchBytes || i + 1 == entries.size()) {
            bounds.push_back(i + 1);
            weight = 0;
        }
    }
    size_t batches = bounds.size() - 1;
    std::vector<std::string> problems(batches);
    std::atomic<size_t> next{0};
    std::atomic<bool> outOfMemory{false}, otherFailure{false};
    std::string otherText;
    auto testRuns = [&] {
        try {
            Tester tester(archive);
            for (size_t batch; (batch = next++) < batches;)
                try {
                    for (size_t i = bounds[batch]; i < bounds[batch + 1]; ++i)
                        tester.Check(entries[i]);
                } catch (const Problem& p) {
                    problems[batch] = p.text;
                }
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        } catch (const std::exception& e) {
            if (!otherFailure.exchange(true))
                otherText = readBack::TestError(e.what());
        }
    };
    std::vector<std::thread> helpers;
    try {
        for (int t = 1; t < std::min(threads, 64) && static_cast<size_t>(t) < batches; ++t)
            helpers.emplace_back(testRuns);
    } catch (const std::exception&) {
        // Fewer threads: this one takes what is left.
    }
    testRuns();
    for (std::thread& t : helpers)
        t.join();
    if (outOfMemory)
        throw std::bad_alloc();
    if (otherFailure) {
        result.problem = otherText;
        return result;
    }
    for (const std::string& problem : problems)
        if (!problem.empty()) {
            result.problem = problem;
            return result;
        }
    result.ok = true;
    result.entries = entries.size();
    return result;
}

} // namespace archiver
