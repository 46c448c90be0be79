// Unit tests of the test of a written archive: a sound archive passes, each kind of damage is
// found.
#include "core/Outcome.h"
#include "core/space/ArchiveMark.h"
#include "core/space/EarlierArchive.h"
#include "core/zip/ArchiveTest.h"
#include "core/zip/ChunkDeflater.h"
#include "core/zip/ZipRecords.h"

#include "MemoryBytes.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <random>

using namespace archiver;

namespace {

using Bytes = MemoryBytes;

struct Built {
    std::string bytes;
    size_t entries = 0;
    size_t bigDataAt = 0; // where the deflated file's data starts
    size_t storedDataAt = 0;
    size_t centralAt = 0;
};

// A folder, a stored file, an empty file and a file deflated in three chunks, with `limits`.
Built build(const ZipLimits& limits, const std::string& comment = {}) {
    std::vector<ZipEntry> central;
    Built b;
    // Returns where the entry's data starts.
    auto add = [&](ZipEntry e, const std::string& data) {
        e.zip64Local = LocalNeedsZip64(e.uncompressedSize, limits); // as the writer plans it
        e.localHeaderOffset = b.bytes.size();
        b.bytes += LocalHeader(e, limits);
        size_t at = b.bytes.size();
        b.bytes += data;
        central.push_back(e);
        return at;
    };
    ZipEntry folder;
    folder.name = "Dados/";
    folder.directory = true;
    add(folder, "");

    std::string small = "conteúdo pequeno\n";
    ZipEntry stored;
    stored.name = "Dados/pequeno.txt";
    stored.crc = Crc32Of(0, reinterpret_cast<const uint8_t*>(small.data()), small.size());
    stored.compressedSize = stored.uncompressedSize = small.size();
    b.storedDataAt = add(stored, small);

    ZipEntry empty;
    empty.name = "Dados/vazio.txt";
    add(empty, "");

    std::mt19937 rng(7);
    std::vector<uint8_t> input(300000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<uint8_t>(i % 251 < 200 ? 'a' + i % 7 : rng());
    ChunkDeflater deflater(6);
    std::string deflated;
    uint32_t crc = 0;
    const size_t chunk = 100000;
    for (size_t at = 0; at < input.size(); at += chunk) {
        std::vector<uint8_t> out;
        deflater.Compress(input.data() + at, chunk, at + chunk == input.size(), out);
        deflated.append(out.begin(), out.end());
        crc = Crc32Of(crc, input.data() + at, chunk);
    }
    ZipEntry big;
    big.name = "Dados/grande.dat";
    big.method = MethodDeflated;
    big.crc = crc;
    big.uncompressedSize = input.size();
    big.compressedSize = deflated.size();
    b.bigDataAt = add(big, deflated);

    b.centralAt = b.bytes.size();
    for (const ZipEntry& e : central)
        b.bytes += CentralHeader(e, limits);
    b.bytes +=
        EndRecords(central.size(), b.centralAt, b.bytes.size() - b.centralAt, limits, comment);
    b.entries = central.size();
    return b;
}

ArchiveTestResult check(const std::string& bytes, size_t entries, int threads) {
    Bytes archive(bytes);
    // A run of one entry each, so that the threads share even this small archive.
    return TestArchive(archive, entries, threads, 1);
}

// On one thread, and with the entries shared between threads.
constexpr int ThreadCounts[] = {1, 3};

TEST(ArchiveTest, SoundArchivesPassWithAndWithoutZip64AndWithAComment) {
    ZipLimits zip64;
    zip64.max32 = 1000;
    zip64.max16 = 3;
    for (int threads : ThreadCounts)
        for (const Built& b : {build({}), build(zip64), build({}, std::string(70000, 'c'))}) {
            ArchiveTestResult r = check(b.bytes, b.entries, threads);
            EXPECT_TRUE(r.ok) << threads << ": " << r.problem;
            EXPECT_EQ(r.entries, b.entries);
        }
}

TEST(ArchiveTest, FindsEachKindOfDamage) {
    struct Case {
        const char* what;
        std::function<void(Built&)> damage;
        const char* named; // the problem must name this
    };
    const Case cases[] = {
        {"a flipped byte in deflated data", [](Built& b) { b.bytes[b.bigDataAt + 5000] ^= 0x55; },
         "grande.dat"},
        {"a flipped byte in stored data", [](Built& b) { b.bytes[b.storedDataAt + 3] ^= 1; },
         "pequeno.txt"},
        {"a wrong CRC in the central directory",
         [](Built& b) {
             size_t at = b.bytes.rfind("Dados/grande.dat");
             b.bytes[at - 46 + 16] ^= 1;
         },
         "grande.dat"},
        {"a size that does not match",
         [](Built& b) {
             size_t at = b.bytes.rfind("Dados/pequeno.txt");
             b.bytes[at - 46 + 24] += 1;
         },
         "pequeno.txt"},
        {"a local header that names another file",
         [](Built& b) { b.bytes[b.bytes.find("Dados/vazio.txt") + 6] = 'V'; }, "vazio.txt"},
        {"a cut archive", [](Built& b) { b.bytes.resize(b.bytes.size() - 10); }, "end"},
        {"a damaged central header",
         [](Built& b) { b.bytes[b.bytes.rfind("Dados/pequeno.txt") - 46] ^= 1; },
         "central directory entry 2 is damaged"},
        {"a name that runs past the central directory",
         [](Built& b) { b.bytes[b.bytes.rfind("Dados/grande.dat") - 46 + 29] = 0x7F; },
         "central directory entry 4 is damaged"},
        {"a missing entry", [](Built& b) { ++b.entries; }, "entries"},
    };
    for (int threads : ThreadCounts)
        for (const Case& c : cases) {
            Built b = build({});
            c.damage(b);
            ArchiveTestResult r = check(b.bytes, b.entries, threads);
            EXPECT_FALSE(r.ok) << c.what << ", " << threads;
            EXPECT_NE(r.problem.find(c.named), std::string::npos)
                << c.what << ", " << threads << ": " << r.problem;
        }
}

// Each field that the local header repeats from the central one, wrong in the local header
// alone: the test names the entry and the field.
TEST(ArchiveTest, FindsEachFieldOfALocalHeaderThatDiffersFromItsCentralOne) {
    ZipLimits zip64;
    zip64.max32 = 1000;
    zip64.max16 = 3;
    const size_t zip64Field = 30 + 16 + 4; // grande.dat's ZIP64 values: its size, then compressed
    struct Case {
        const char* what;
        bool zip64;
        const char* entry;
        size_t at; // in its local header
        uint8_t flip;
        const char* field;
    };
    const Case cases[] = {
        {"method", false, "Dados/pequeno.txt", 8, 0x0C, "method"},
        {"the data descriptor's flag", false, "Dados/grande.dat", 6, 0x08, "flags"},
        {"CRC-32 of a deflated file", false, "Dados/grande.dat", 14, 0x01, "CRC"},
        {"CRC-32 of a stored file", false, "Dados/pequeno.txt", 15, 0x80, "CRC"},
        {"compressed size", false, "Dados/pequeno.txt", 18, 0x01, "compressed size"},
        {"size", false, "Dados/grande.dat", 22, 0x01, "size"},
        {"ZIP64 size", true, "Dados/grande.dat", zip64Field, 0x01, "size"},
        {"ZIP64 compressed size", true, "Dados/grande.dat", zip64Field + 8, 0x01,
         "compressed size"},
    };
    for (const Case& c : cases) {
        Built b = build(c.zip64 ? zip64 : ZipLimits{});
        b.bytes[b.bytes.find(c.entry) - 30 + c.at] ^= c.flip; // the name's first use is local
        ArchiveTestResult r = check(b.bytes, b.entries, 1);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.problem, readBack::LocalHeaderDiffers(c.entry, c.field)) << c.what;
    }
}

// The end records as every reader of them sees them: the test, the mark's reader and the earlier
// archive refuse alike a central directory that does not end where they begin, a ZIP64 end record
// that is not before its locator, and a claim of another disk.
// An entry whose offset points into another's data, at a local header that matches it in every
// field (a ZIP stored among the user's files), or at another entry, reads sound on its own.
TEST(ArchiveTest, FindsAnEntryThatOverlapsAnother) {
    auto stored = [](const std::string& name, const std::string& data) {
        ZipEntry e;
        e.name = name;
        e.crc = Crc32Of(0, reinterpret_cast<const uint8_t*>(data.data()), data.size());
        e.compressedSize = e.uncompressedSize = data.size();
        return e;
    };
    ZipEntry a = stored("dados/a.txt", "o que a.txt guarda de fato\n");
    const std::string innerData = "dados de outro arquivo, dentro de um ZIP guardado";
    ZipEntry innerA = stored("dados/a.txt", innerData);
    const std::string innerZip = "PK-lixo" + LocalHeader(innerA, {}) + innerData + "fim";
    ZipEntry zip = stored("dados/interno.zip", innerZip);
    struct Case {
        const char* name;
        std::function<void(ZipEntry& a, const ZipEntry& zip)> point;
    };
    const Case cases[] = {
        {"as written", [](ZipEntry&, const ZipEntry&) {}},
        {"into the inner ZIP",
         [&](ZipEntry& e, const ZipEntry& z) {
             e = innerA;
             e.localHeaderOffset = z.localHeaderOffset + 30 + z.name.size() + 7;
         }},
        {"at the other entry", [](ZipEntry& e, const ZipEntry& z) {
             e.localHeaderOffset = z.localHeaderOffset;
         }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes;
        zip.localHeaderOffset = bytes.size();
        bytes += LocalHeader(zip, {}) + innerZip;
        a.localHeaderOffset = bytes.size();
        bytes += LocalHeader(a, {}) + "o que a.txt guarda de fato\n";
        ZipEntry pointed = a;
        c.point(pointed, zip);
        const size_t centralAt = bytes.size();
        bytes += CentralHeader(zip, {}) + CentralHeader(pointed, {});
        bytes += EndRecords(2, centralAt, bytes.size() - centralAt, {}, "");
        ArchiveTestResult r = check(bytes, 2, 1);
        if (std::string(c.name) == "as written")
            EXPECT_TRUE(r.ok) << r.problem;
        else
            EXPECT_EQ(r.problem, readBack::EntryOverlaps("dados/interno.zip"));
    }
}

TEST(ArchiveTest, EveryReaderRefusesTheSameEndRecords) {
    ZipLimits zip64;
    zip64.max32 = 1000;
    zip64.max16 = 3;
    const std::string Zip64Comment(56, 'x'); // room for a ZIP64 end record
    struct Case {
        const char* what;
        bool zip64;
        std::function<void(std::string&, size_t end)> damage; // `end`: the end record
        std::string problem;
    };
    const Case cases[] = {
        {"this disk not the first", false, [](std::string& z, size_t e) { z[e + 4] = 1; },
         readBack::SeveralDisks},
        {"the directory on another disk", false, [](std::string& z, size_t e) { z[e + 6] = 1; },
         readBack::SeveralDisks},
        {"fewer entries on this disk than in all", false,
         [](std::string& z, size_t e) { z[e + 8] -= 1; }, readBack::SeveralDisks},
        {"two disks in all (the locator)", true,
         [](std::string& z, size_t e) { z[e - 20 + 16] = 2; }, readBack::SeveralDisks},
        {"the ZIP64 end record on another disk", true,
         [](std::string& z, size_t e) { z[e - 76 + 16] = 1; }, readBack::SeveralDisks},
        {"bytes between the directory and the end record", false,
         [](std::string& z, size_t e) { z.insert(e, "junk"); }, readBack::DirectoryMisplaced},
        {"bytes between the directory and the ZIP64 end record", true,
         [](std::string& z, size_t e) {
             z.insert(e - 76, "junk");
             z[e + 4 - 20 + 8] += 4; // the locator still finds the record
         },
         readBack::DirectoryMisplaced},
        {"the ZIP64 end record after its locator, in the comment", true,
         [](std::string& z, size_t e) {
             z.replace(e + 22, 56, z.substr(e - 76, 56));
             for (int i = 0; i < 8; ++i)
                 z[e - 20 + 8 + i] = static_cast<char>((e + 22) >> (8 * i));
         },
         readBack::NoZip64End},
    };
    for (const Case& c : cases) {
        Built b = c.zip64 ? build(zip64, Zip64Comment) : build({});
        const size_t end = b.bytes.rfind(std::string("PK\x05\x06", 4));
        ASSERT_NE(end, std::string::npos);
        std::string sound = b.bytes;
        c.damage(b.bytes, end);
        for (const std::string* bytes : {&sound, &b.bytes}) {
            const bool damaged = bytes == &b.bytes;
            SCOPED_TRACE(std::string(c.what) + (damaged ? "" : ", before its damage"));
            ArchiveTestResult r = check(*bytes, b.entries, 1);
            EXPECT_EQ(r.ok, !damaged);
            if (damaged) {
                EXPECT_EQ(r.problem, c.problem);
            }
            Bytes file(*bytes);
            std::string comment;
            EXPECT_EQ(ReadArchiveComment(file, comment), !damaged);
            EXPECT_EQ(EarlierArchive::Read(std::make_unique<MemoryArchive>(*bytes), L"a") != nullptr,
                      !damaged);
        }
    }
}

// One deflated file whose data is `deflated`, its size and CRC those of `data`.
std::string OneEntry(const std::vector<uint8_t>& data, const std::string& deflated) {
    ZipEntry e;
    e.name = "Dados/registros.dat";
    e.method = MethodDeflated;
    e.crc = Crc32Of(0, data.data(), data.size());
    e.uncompressedSize = data.size();
    e.compressedSize = deflated.size();
    std::string bytes = LocalHeader(e, {}) + deflated;
    size_t centralAt = bytes.size();
    bytes += CentralHeader(e, {});
    return bytes + EndRecords(1, centralAt, bytes.size() - centralAt, {}, "");
}

// zlib's raw deflate of `data` in pieces of `piece` bytes, each ended with `flush` (the last with
// Z_FINISH): with Z_SYNC_FLUSH a piece may refer back to the ones before it.
std::string Zlib(const std::vector<uint8_t>& data, size_t piece, int flush) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out;
    std::vector<uint8_t> buffer(1 << 16);
    for (size_t at = 0; at < data.size(); at += piece) {
        size_t n = std::min(piece, data.size() - at);
        z.next_in = const_cast<uint8_t*>(data.data() + at);
        z.avail_in = static_cast<uInt>(n);
        int mode = at + n == data.size() ? Z_FINISH : flush;
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, mode);
            out.append(buffer.begin(), buffer.end() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

// The writer's parts: 1 MiB of the file each, deflated alone.
std::string Parts(const std::vector<uint8_t>& data) {
    ChunkDeflater deflater(6);
    std::string out;
    const size_t chunk = 1 << 20;
    for (size_t at = 0; at < data.size(); at += chunk) {
        size_t n = std::min(chunk, data.size() - at);
        std::vector<uint8_t> part;
        deflater.Compress(data.data() + at, n, at + n == data.size(), part);
        out.append(part.begin(), part.end());
    }
    return out;
}

// Deflate data read part by part where it can be and whole where it cannot: each stream gets
// the same verdict either way.
TEST(ArchiveTest, ReadsEveryKindOfDeflateStreamAsZlibDoes) {
    // Repeats that reach across parts, some noise, and a stretch that does not compress.
    std::mt19937 rng(11);
    std::vector<uint8_t> data(3 * (1 << 20) + 12345);
    std::vector<uint8_t> phrase(3000);
    for (uint8_t& b : phrase)
        b = static_cast<uint8_t>('a' + rng() % 26);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = i > 2200000 && i < 2500000 ? static_cast<uint8_t>(rng())
                  : i % 5000 < 4             ? static_cast<uint8_t>(rng())
                                             : phrase[i % phrase.size()];
    const std::string parts = Parts(data);
    struct Case {
        const char* what;
        std::string deflated;
        const char* problem; // nullptr: sound
    };
    const Case cases[] = {
        {"the writer's parts", parts, nullptr},
        {"one stream with no flush (parts larger than the writer's)", Zlib(data, data.size(), 0),
         nullptr},
        {"sync-flushed pieces that refer back to earlier ones", Zlib(data, 300000, Z_SYNC_FLUSH),
         nullptr},
        {"full-flushed pieces of 64 KiB", Zlib(data, 1 << 16, Z_FULL_FLUSH), nullptr},
        {"a flipped byte in the second part",
         [&] {
             std::string d = parts;
             d[d.size() / 3 + 1000] ^= 0x10;
             return d;
         }(),
         "registros.dat"},
        {"the parts without their last", parts.substr(0, parts.size() / 2), "ends too early"},
        {"bytes after the final block", parts + std::string(7, '\0'), "shorter than its size"},
    };
    for (const Case& c : cases) {
        ArchiveTestResult r = check(OneEntry(data, c.deflated), 1, 1);
        if (!c.problem) {
            EXPECT_TRUE(r.ok) << c.what << ": " << r.problem;
        } else {
            EXPECT_FALSE(r.ok) << c.what;
            EXPECT_NE(r.problem.find(c.problem), std::string::npos) << c.what << ": " << r.problem;
        }
    }
}

} // namespace
