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
    EntryFields fields;
    uint64_t offset = 0;
};

class Tester {
public:
    explicit Tester(ArchiveBytes& archive) : archive_(archive), window_(archive) {}
    ~Tester() {
        if (inflating_)
            inflateEnd(&z_);
        libdeflate_free_decompressor(parts_);
    }
    Tester(const Tester&) = delete;
    Tester& operator=(const Tester&) = delete;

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
            std::max<uint64_t>(1, std::min<uint64_t>(PartOutput, e.fields.uncompressedSize)));
        if (partOut_.size() < room)
            partOut_.resize(room);
        crc = 0;
        produced = 0;
        for (uint64_t done = 0; done < e.fields.compressedSize;) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(WindowSize, e.fields.compressedSize - done));
            const uint8_t* in = window_.View(start + done, n);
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
                return done == e.fields.compressedSize;
            if (produced > e.fields.uncompressedSize)
                return false;
        }
        return false; // no final block
    }

    void CheckData(const Entry& e, uint64_t start) {
        if (start > archive_.Size() || e.fields.compressedSize > archive_.Size() - start)
            Wrong(readBack::DataPastEnd(e.name));
        uint32_t crc = 0;
        uint64_t produced = 0;
        if (e.fields.method == MethodStored) {
            if (e.fields.compressedSize != e.fields.uncompressedSize)
                Wrong(readBack::StoredSizesDiffer(e.name));
            // Checked where it lies in the window.
            for (uint64_t done = 0; done < e.fields.compressedSize;) {
                size_t n = static_cast<size_t>(std::min<uint64_t>(WindowSize, e.fields.compressedSize - done));
                const uint8_t* data = window_.View(start + done, n);
                if (!data)
                    Wrong(readBack::CannotRead(readBack::TheData(e.name)));
                crc = Crc32Of(crc, data, n);
                done += n;
            }
            produced = e.fields.compressedSize;
        } else if (e.fields.method == MethodDeflated && InflateParts(e, start, crc, produced)) {
            // Read part by part.
        } else if (e.fields.method == MethodDeflated) {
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
                    if (done == e.fields.compressedSize)
                        Wrong(readBack::DeflateEndsEarly(e.name));
                    size_t n =
                        static_cast<size_t>(std::min<uint64_t>(BufferSize, e.fields.compressedSize - done));
                    if (!window_.Read(start + done, buffer_.data(), n))
                        Wrong(readBack::CannotRead(readBack::TheData(e.name)));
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
            if (z.avail_in != 0 || done != e.fields.compressedSize)
                Wrong(readBack::DeflateShort(e.name));
        } else {
            Wrong(readBack::UnknownMethod(e.name));
        }
        if (produced != e.fields.uncompressedSize)
            Wrong(readBack::SizeDiffers(e.name, produced, e.fields.uncompressedSize));
        if (crc != e.fields.crc)
            Wrong(readBack::CrcDiffers(e.name));
    }

    // Reads the end records and the central directory.
    std::vector<Entry> Entries(uint64_t expectedEntries) {
        ZipEnd end;
        switch (ReadZipEnd(window_, end)) {
        case EndProblem::None:
            break;
        case EndProblem::CannotRead:
            Wrong(readBack::CannotRead(readBack::TheEnd));
        case EndProblem::NoEndRecord:
            Wrong(readBack::NoEndRecord);
        case EndProblem::NoZip64Locator:
            Wrong(readBack::NoZip64Locator);
        case EndProblem::CannotReadZip64End:
            Wrong(readBack::CannotRead(readBack::TheZip64End));
        case EndProblem::NoZip64End:
            Wrong(readBack::NoZip64End);
        case EndProblem::DirectoryMisplaced:
            Wrong(readBack::DirectoryMisplaced);
        case EndProblem::SeveralDisks:
            Wrong(readBack::SeveralDisks);
        }
        if (end.entries != expectedEntries)
            Wrong(readBack::EntryCount(end.entries, expectedEntries));
        std::vector<Entry> all;
        all.reserve(static_cast<size_t>(end.entries));
        CentralDirectory directory(window_, end);
        for (CentralEntry c;;) {
            switch (directory.Next(c)) {
            case CentralDirectory::Entry:
                all.push_back({std::string(c.name), c.fields, c.localHeaderOffset});
                continue;
            case CentralDirectory::End:
                CheckLayout(all, end.directoryOffset);
                return all;
            case CentralDirectory::CannotRead:
                Wrong(readBack::CannotRead(readBack::TheCentralDirectory));
            case CentralDirectory::Damaged:
                Wrong(readBack::CentralEntryDamaged(c.number));
            case CentralDirectory::Zip64Short:
                Wrong(readBack::Zip64FieldShort(std::string(c.name)));
            }
        }
    }

    // Each entry lies where no other does, and before the central directory: an offset that
    // points into another entry's data (at a header that matches, as in a ZIP stored among the
    // files) or two entries at one place would read sound and still not be the file. An entry's
    // end is taken at the least: its local header without extra fields, then its data.
    static void CheckLayout(const std::vector<Entry>& all, uint64_t directoryOffset) {
        std::vector<size_t> order(all.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return all[a].offset < all[b].offset; });
        for (size_t k = 0; k < order.size(); ++k) {
            const Entry& e = all[order[k]];
            const uint64_t next = k + 1 < order.size() ? all[order[k + 1]].offset : directoryOffset;
            const uint64_t reach = 30 + e.name.size() + e.fields.compressedSize;
            if (e.offset > next || reach > next - e.offset)
                Wrong(readBack::EntryOverlaps(e.name));
        }
    }

    // The local header and the data of one entry.
    void Check(const Entry& e) {
        LocalCheck local = CheckLocalHeader(window_, e.offset, e.name, e.fields);
        switch (local.problem) {
        case LocalProblem::None:
            break;
        case LocalProblem::CannotRead:
            Wrong(readBack::CannotRead(readBack::TheLocalHeader(e.name)));
        case LocalProblem::Missing:
            Wrong(readBack::LocalHeaderMissing(e.name));
        case LocalProblem::Name:
            Wrong(readBack::LocalHeaderNames(e.name, local.otherName));
        case LocalProblem::Zip64Short:
            Wrong(readBack::Zip64FieldShort(e.name));
        case LocalProblem::Differs:
            Wrong(readBack::LocalHeaderDiffers(e.name, local.field));
        }
        CheckData(e, local.dataStart);
    }

private:
    static constexpr size_t BufferSize = 256 * 1024;
    // The writer's parts hold 1 MiB of a file each (ChunkSize); the window holds a whole part.
    static constexpr size_t PartOutput = 1024 * 1024;
    static constexpr size_t WindowSize = ArchiveWindow::Size;
    ArchiveBytes& archive_;
    ArchiveWindow window_;
    std::vector<uint8_t> buffer_, out_; // for zlib, when it reads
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
        weight += entries[i].fields.uncompressedSize + 16 * 1024; // a few reads for each entry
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
