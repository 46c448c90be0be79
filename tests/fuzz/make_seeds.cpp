// Writes the fuzz targets' seeds with the archiver's own writer: run once, its output committed.
//   fuzz_make_seeds <tests/fuzz/seeds>
// archives/: archives of the series "b" as runs over the seed tree make them (the source
// record, the NTFS and Unix times, the mark, a file of two deflate chunks), the second one with
// entries taken from the first, one with ZIP64 forms forced by lowered limits, and one of a
// single small file. marks/: comments and marks alone. large/: descriptions of trees and damage for
// the target that builds its archives itself (see large.cpp for the layout).
#include "RunBench.h"

#include "core/space/ArchiveMark.h"

#include <cstdio>
#include <fstream>

using namespace archiver;
using namespace archiver::fuzz;

namespace {

void Save(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        Fail("cannot write " + path);
    std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
}

std::string Made(RunBench& bench) {
    RunResult r = bench.Backup();
    if (r.exitCode != ExitOk)
        Fail("a seed run failed: " + ToUtf8(r.message));
    const std::string& archive = bench.Archive(r);
    bench.ExpectTree(archive);
    return archive;
}

// A tree of `files` (size in units of 48 bytes, and content kind), then damage: anchor, a 24-bit
// offset, an operation and its byte.
struct Damage {
    std::uint8_t anchor;
    std::uint32_t offset;
    std::uint8_t op, value;
};
std::string Description(bool zip64, std::vector<std::pair<std::uint16_t, std::uint8_t>> files,
                        std::vector<Damage> damage) {
    std::string d(1, static_cast<char>((zip64 ? 1 : 0) | (files.size() - 1) << 1));
    for (auto [units, kind] : files) {
        d += static_cast<char>(units & 0xFF);
        d += static_cast<char>(units >> 8);
        d += static_cast<char>(kind);
    }
    for (const Damage& x : damage) {
        d += static_cast<char>(x.anchor);
        for (int i = 0; i < 3; ++i)
            d += static_cast<char>(x.offset >> (8 * i));
        d += static_cast<char>(x.op);
        d += static_cast<char>(x.value);
    }
    return d;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds <seeds folder>\n");
        return 2;
    }
    const std::string seeds = argv[1];
    const std::vector<TreeFile> tree = SeedTree(), small = {{L"a.txt", Lines(300)}};
    {
        RunBench bench(tree);
        Save(seeds + "/archives/series-first.zip", Made(bench));
        std::string taken = Made(bench);
        Save(seeds + "/archives/series-taken.zip", taken);
        // The comment alone: the mark, then the run's notes.
        Save(seeds + "/marks/comment-with-notes", ReadBack(taken).comment);
    }
    {
        RunBench bench(tree);
        bench.settings.limits = {1000, 3};
        Save(seeds + "/archives/zip64-lowered.zip", Made(bench));
    }
    {
        RunBench bench(small);
        Save(seeds + "/archives/one-file.zip", Made(bench));
    }
    Save(seeds + "/marks/west-of-utc", FormatArchiveMark({1781629500, -180, 1131576}));
    Save(seeds + "/marks/east-of-utc",
         FormatArchiveMark({4102444799, 345, 18446744073709551615ull}));
    // Anchors: 0 the start, 1 the end (backwards), 2 the central directory, then each entry's
    // local header and data in turn. Operations: 0 xor, 1 set, 2 cut the file there.
    Save(seeds + "/large/text-3mib", Description(false, {{65000, 0}}, {}));
    Save(seeds + "/large/second-window-damaged",
         Description(false, {{40000, 3}, {30000, 1}}, {{4 + 2 * 2, 1200000, 0, 0x20}}));
    Save(seeds + "/large/zip64-directory-damaged",
         Description(true, {{20000, 0}, {100, 2}, {15000, 1}}, {{2, 60, 1, 0xFF}}));
    Save(seeds + "/large/local-header-damaged",
         Description(false, {{25000, 0}, {22000, 3}}, {{3 + 2 * 2, 14, 0, 0x01}}));
    Save(seeds + "/large/cut-in-data",
         Description(false, {{30000, 1}}, {{4 + 2 * 1, 1100000, 2, 0}}));
    return 0;
}
