// Unit tests of the test of a written archive: a sound archive passes, each kind of damage is
// found.
#include "core/zip/ArchiveTest.h"
#include "core/zip/ChunkDeflater.h"
#include "core/zip/ZipRecords.h"

#include "MemoryBytes.h"

#include <gtest/gtest.h>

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
    auto add = [&](ZipEntry e, const std::string& data) {
        e.localHeaderOffset = b.bytes.size();
        b.bytes += LocalHeader(e, limits);
        b.bytes += data;
        central.push_back(e);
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
    b.storedDataAt = b.bytes.size() + LocalHeader(stored, limits).size();
    add(stored, small);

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
    b.bigDataAt = b.bytes.size() + LocalHeader(big, limits).size();
    add(big, deflated);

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

} // namespace
