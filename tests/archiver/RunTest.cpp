// Whole runs of the archiver's core over the fake file system and an in-memory destination: the
// archive read back by an independent reader, and every way a run ends.
#include "RunFixture.h"
#include "ZipReader.h"
#include "testbuild/FaultCheckpoints.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

namespace archiver::fake {
namespace {

// A case's plan: one step of the run fails.
void FailAt(testbuild::Fault fault) {
    // The plan stays set after this call returns, so whoever uses it must pass an empty plan to
    // SetFaultPlan once the run is over, or later runs would fail at the same step.
    testbuild::FaultPlan plan;
    plan.fault = fault;
    testbuild::SetFaultPlan(plan);
}

TEST_F(RunTest, TheArchiveHoldsEveryFolderAndFileAsAnIndependentReaderSeesIt) {
    settings.threads = 2;
    // The second argument ends in a backslash, so the archive has no name of its own and -ag
    // supplies all of it from the fixed clock: DD-MMM-YYYY-HH-MM becomes 16-Dec-2026-14-05, and
    // .zip is added.
    RunResult r = Run({L"a", L"-agDD-MMM-YYYY-HH-MM", L"C:\\Dest\\", L"C:\\dados"});
    ASSERT_EQ(r.exitCode, ExitOk) << std::string(r.message.begin(), r.message.end());
    EXPECT_EQ(r.archivePath, L"C:\\Dest\\16-Dec-2026-14-05.zip");
    // The temporary file is gone; the history is new.
    ASSERT_EQ(dest.files.size(), 2u);
    EXPECT_EQ(dest.files.count(L"\\\\?\\C:\\Dest\\Histórico de backups.txt"), 1u);
    ReadArchive a = ReadZip(Kept(L"\\\\?\\C:\\Dest\\16-Dec-2026-14-05.zip"));
    std::vector<std::string> names;
    for (auto& [name, e] : a.entries)
        names.push_back(name);
    // Folders are entries of their own, marked by the trailing slash. Without them the empty
    // folder vazia would be lost, since no file's path mentions it.
    EXPECT_EQ(names, (std::vector<std::string>{"dados/", "dados/a.txt", "dados/sub/",
                                               "dados/sub/grande.dat", "dados/sub/ruido.bin",
                                               "dados/vazia/", "dados/vazio.txt"}));
    EXPECT_EQ(a.entries["dados/a.txt"].data, Text(5000));
    EXPECT_EQ(a.entries["dados/a.txt"].method, 8);
    EXPECT_EQ(a.entries["dados/sub/ruido.bin"].method, 0); // deflate would not shrink it
    EXPECT_EQ(a.entries["dados/sub/grande.dat"].data, Text(2 << 20) + Noise(600000, 2));
    EXPECT_EQ(a.entries["dados/sub/grande.dat"].method, 8);
    // ReadOnly is 0x01 and Archive is 0x20, the two attributes the fixture gave this file; a
    // folder carries 0x10 instead.
    EXPECT_EQ(a.entries["dados/sub/grande.dat"].externalAttrs, 0x21u);
    EXPECT_EQ(a.entries["dados/vazio.txt"].data, "");
    EXPECT_EQ(a.entries["dados/sub/"].externalAttrs, 0x10u);
    // 2021-03-04 05:06:08 UTC is 02:06:08 at UTC-3.
    EXPECT_EQ(a.entries["dados/a.txt"].date, ((2021 - 1980) << 9) | (3 << 5) | 4);
    // The hour starts at bit 11, the minute at bit 5, and the low five bits count steps of two
    // seconds, so 8 seconds are stored as 4.
    EXPECT_EQ(a.entries["dados/a.txt"].time, (2 << 11) | (6 << 5) | 4);
    // The total is that of the source, not of the archive: 5000 + 100000 + 2097152 + 600000 =
    // 2802152, with the empty file adding nothing.
    EXPECT_EQ(a.comment,
              "Backup do Compactador ZIP do Backup, feito em 2026-12-16 14:05:00 -03:00, "
              "com 2802152 bytes de origem\r\n");
    // Only files count here: the archive has seven entries, three of them folders.
    EXPECT_EQ(r.files, 4u);
    EXPECT_EQ(r.bytesIn, 5000u + 100000 + (2u << 20) + 600000);
    EXPECT_EQ(progress.bytesDone.load(), progress.totalBytes.load());
}

// The NTFS field's three times, read from the format: 4 reserved bytes, tag 1, size 24.
std::vector<uint64_t> NtfsTimesIn(const std::string& extra) {
    // An extra field is a chain of blocks, each a 2-byte tag and a 2-byte size before its data, so
    // the next block lies 4 + size bytes on. The size of 32 is made of 4 reserved bytes, 4 for the
    // inner tag and size, and 24 for three times of 8 bytes.
    for (size_t at = 0; at + 4 <= extra.size(); at += 4 + Le(extra, at + 2, 2))
        if (Le(extra, at, 2) == 0x000A && Le(extra, at + 2, 2) == 32 && Le(extra, at + 8, 2) == 1 &&
            Le(extra, at + 10, 2) == 24) {
            std::vector<uint64_t> t;
            // The times start at offsets 12, 20 and 28, in the order last write, last access,
            // creation. Each is read as two little-endian halves, and the high one is widened to
            // 64 bits before it is shifted.
            for (size_t i = at + 12; i < at + 36; i += 8)
                t.push_back(Le(extra, i, 4) | static_cast<uint64_t>(Le(extra, i + 4, 4)) << 32);
            return t;
        }
    // An empty result means the block is absent, which differs from a block whose times are zero.
    return {};
}

// Folders take their times from the listing, files from the handle they are read through; one
// of several chunks from the header rewritten after its data. The local header keeps only the
// seconds of the last write.
TEST_F(RunTest, EveryEntryRecordsTheSourcesThreeTimesInItsCentralHeader) {
    // Written and Accessed are only 9 units apart, so a time rounded on its way to the header, or
    // put in another's slot, fails the comparison.
    const int64_t Written = 134419035001234567, Accessed = Written + 9,
                  Created = 126000000000000001;
    // SetTimes takes only the access and creation times. The last write stays as the entry was
    // added, hence SomeTime for sub and Written for 2040.
    files.SetTimes(L"C:\\dados\\sub", Accessed, Created);
    files.AddFolder(L"C:\\dados\\2040", Written);
    files.SetTimes(L"C:\\dados\\2040", Accessed, Created);
    files.SetTimes(L"C:\\dados\\a.txt", Accessed, Created);
    files.AddFile(L"C:\\dados\\2040\\b.txt", "2040", Written);
    files.SetTimes(L"C:\\dados\\2040\\b.txt", Accessed, Created);
    files.SetTimes(L"C:\\dados\\sub\\grande.dat", Accessed, Created);
    RunResult r = Run({L"a", L"C:\\Dest\\t", L"C:\\dados"});
    ASSERT_EQ(r.exitCode, ExitOk) << std::string(r.message.begin(), r.message.end());
    ReadArchive a = ReadZip(Kept(L"\\\\?\\C:\\Dest\\t.zip"));
    const std::vector<uint64_t> some = {SomeTime, Accessed, Created},
                                later = {Written, Accessed, Created};
    // The times are listed in the order NtfsTimesIn returns them. vazio.txt never went through
    // SetTimes, so its block must still be there, with zeros for access and creation.
    struct Case {
        const char* name;
        std::vector<uint64_t> times;
    } cases[] = {{"dados/sub/", some},           {"dados/2040/", later},
                 {"dados/a.txt", some},          {"dados/2040/b.txt", later},
                 {"dados/sub/grande.dat", some}, {"dados/vazio.txt", {SomeTime, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count is checked first because indexing by a missing name would create an empty
        // entry, and the failure would then look like wrong times.
        ASSERT_EQ(a.entries.count(c.name), 1u);
        EXPECT_EQ(NtfsTimesIn(a.entries[c.name].centralExtra), c.times);
        EXPECT_TRUE(NtfsTimesIn(a.entries[c.name].localExtra).empty());
    }
}

// With several threads the chunks may finish in any order, yet they must reach the archive in one
// fixed order. The fixed clock keeps the dates equal, and the archives differ in name because both
// stay in the same destination.
TEST_F(RunTest, TheSameInputGivesTheSameBytesWhateverTheThreads) {
    settings.threads = 1;
    ASSERT_EQ(Run({L"a", L"C:\\Dest\\um", L"C:\\dados"}).exitCode, ExitOk);
    settings.threads = 4;
    ASSERT_EQ(Run({L"a", L"C:\\Dest\\quatro", L"C:\\dados"}).exitCode, ExitOk);
    EXPECT_EQ(Kept(L"\\\\?\\C:\\Dest\\um.zip"), Kept(L"\\\\?\\C:\\Dest\\quatro.zip"));
}

TEST_F(RunTest, AFileThatCannotBeOpenedIsLeftOutAndNamedInTheComment) {
    files.FailOpen(L"C:\\dados\\sub\\grande.dat", errors::SharingViolation);
    RunResult r = Run({L"a", L"C:\\Dest\\b", L"C:\\dados"});
    // A file left out lowers the exit code but does not stop the run: the archive is kept with the
    // other entries.
    ASSERT_EQ(r.exitCode, ExitPartial);
    ReadArchive a = ReadZip(Kept(L"\\\\?\\C:\\Dest\\b.zip"));
    EXPECT_EQ(a.entries.count("dados/sub/grande.dat"), 0u);
    EXPECT_EQ(a.entries.count("dados/a.txt"), 1u);
    EXPECT_EQ(a.comment,
              "Backup do Compactador ZIP do Backup, feito em 2026-12-16 14:05:00 -03:00, "
              "com 105000 bytes de origem\r\n"
              "Deixados de fora (não puderam ser lidos):\r\n"
              "  C:\\dados\\sub\\grande.dat: não foi possível abrir: Erro 32 (32)\r\n");
    std::vector<std::wstring> lines = StderrLines(r, true);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], L"left out: C:\\dados\\sub\\grande.dat: could not open: Erro 32 (32)");
    EXPECT_EQ(lines[2], L"free on the destination: " + std::to_wstring(r.freeAfter) + L" bytes");
    // The 2697152 bytes of the file left out must not keep the two counters apart, or progress
    // would end short of its total.
    EXPECT_EQ(progress.bytesDone.load(), progress.totalBytes.load());
}

TEST_F(RunTest, AFileThatChangesWhileReadIsStoredAsReadAndNamed) {
    files.ChangeAfterOpen(L"C:\\dados\\a.txt", Text(6000));
    RunResult r = Run({L"a", L"C:\\Dest\\c", L"C:\\dados"});
    // Unlike a file left out, a changed file leaves the exit code at ExitOk; it is only named in
    // r.changed and in the comment.
    ASSERT_EQ(r.exitCode, ExitOk);
    EXPECT_EQ(r.changed, std::vector<std::wstring>{L"C:\\dados\\a.txt"});
    ReadArchive a = ReadZip(Kept(L"\\\\?\\C:\\Dest\\c.zip"));
    // Text(6000) begins with the very bytes of Text(5000), so this check settles the length: the
    // 1000 bytes that appeared after the open are not stored.
    EXPECT_EQ(a.entries["dados/a.txt"].data, Text(6000).substr(0, 5000)); // up to its size at open
    EXPECT_NE(a.comment.find("Alterados durante o backup"), std::string::npos);
}

TEST_F(RunTest, RunsThatEndWithoutAnArchiveLeaveNothing) {
    struct Case {
        const char* what;
        std::vector<std::wstring> args;
        // Receives the fixture to prepare it for the case; null where the arguments alone cause
        // the failure.
        std::function<void(RunTest&)> arrange;
        int exitCode;
        std::wstring message;
    } cases[] = {
        {"source missing",
         {L"a", L"C:\\Dest\\x", L"C:\\nada"},
         nullptr,
         ExitSourceMissing,
         L"the folder or file to add does not exist: \"C:\\nada\""},
        {"folder missing",
         {L"a", L"C:\\Nada\\x", L"C:\\dados"},
         nullptr,
         ExitWriteFailed,
         L"the folder for the archive does not exist: \"C:\\Nada\\\""},
        {"disk full",
         {L"a", L"C:\\Dest\\x", L"C:\\dados"},
         [](RunTest& t) {
             // A volume that cannot say its free space: the write itself finds the disk full.
             t.dest.room = 500000;
             // The source holds 700000 bytes of noise that deflate cannot shrink, so 500000 bytes
             // of room are sure to run out.
             t.dest.volumeKnown = false;
         },
         ExitWriteFailed,
         L"could not write the archive in \"C:\\Dest\\\": Erro 112 (112)"},
        {"nothing readable",
         {L"a", L"C:\\Dest\\x", L"C:\\dados\\a.txt"},
         [](RunTest& t) { t.files.FailOpen(L"C:\\dados\\a.txt", errors::AccessDenied); },
         ExitReadFailed,
         L"nothing could be read; first: C:\\dados\\a.txt: could not open: Erro 5 (5)"},
        {"thread",
         {L"a", L"C:\\Dest\\x", L"C:\\dados"},
         [](RunTest&) { FailAt(testbuild::Fault::ThreadStart); },
         ExitInternal,
         L"could not start a compression thread"},
        {"memory",
         {L"a", L"C:\\Dest\\x", L"C:\\dados"},
         [](RunTest&) { FailAt(testbuild::Fault::WorkerMemory); },
         ExitInternal,
         L"out of memory while compressing \"C:\\dados\\sub\\grande.dat\""},
        {"deflate",
         {L"a", L"C:\\Dest\\x", L"C:\\dados"},
         [](RunTest&) { FailAt(testbuild::Fault::Deflate); },
         ExitInternal,
         L"compression failed while compressing \"C:\\dados\\sub\\grande.dat\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunTest& t = *this;
        // The cases share one fixture, so what an earlier one changed in the destination and the
        // settings is put back first. The source files are not reset, so a case that arranges
        // something there may affect those after it, and the order of the table matters.
        t.dest.files.clear();
        t.dest.room = ~0ull;
        t.dest.volumeKnown = true;
        t.settings = RunSettings{};
        t.settings.threads = 2;
        // Calling an empty std::function would throw.
        if (c.arrange)
            c.arrange(t);
        RunResult r = Run(c.args);
        // Cleared right after the run, so that a fault planned for this case cannot reach the
        // next.
        testbuild::SetFaultPlan({});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(StderrLines(r, true), std::vector<std::wstring>{L"error: " + c.message});
        EXPECT_TRUE(NothingButHistory());
    }
}

TEST_F(RunTest, ATakenNameIsNeverReplaced) {
    dest.files[L"\\\\?\\C:\\Dest\\b.zip"] = "an earlier archive";
    RunResult r = Run({L"a", L"C:\\Dest\\b", L"C:\\dados"});
    ASSERT_EQ(r.exitCode, ExitOk);
    // The number goes before the extension, and the taken name costs neither the run nor the exit
    // code.
    EXPECT_EQ(r.archivePath, L"C:\\Dest\\b (2).zip");
    EXPECT_EQ(Kept(L"\\\\?\\C:\\Dest\\b.zip"), "an earlier archive");
}

// With the ZIP64 limits lowered, a small archive needs every ZIP64 form: sizes, offsets and the
// entry count past them. Info-ZIP's unzip, 7-Zip and Python's zipfile must read it, and the ZIP64
// field must stand exactly where a value passed a limit.
TEST_F(RunTest, ReadersAcceptTheZip64FormsWhereTheLimitsArePassed) {
#ifdef _WIN32
    GTEST_SKIP() << "the readers are the host's";
#else
    files.AddFile(L"C:\\dados\\sub\\pequeno.bin", Noise(900, 3)); // below the limit, stored
    // Eight entries pass the limit of 3, and the 5000 bytes of a.txt pass 1000. The 900 bytes of
    // pequeno.bin do not, so whether it needs the field depends on its offset alone.
    settings.limits.max32 = 1000;
    settings.limits.max16 = 3;
    RunResult r = Run({L"a", L"C:\\Dest\\z", L"C:\\dados"});
    ASSERT_EQ(r.exitCode, ExitOk) << std::string(r.message.begin(), r.message.end());
    // Named for this run alone: the plain and the sanitizer builds run this test at once.
    const std::string stem =
        ::testing::TempDir() + "archiver-zip64-" + std::to_string(std::random_device{}());
    std::string path = stem + ".zip";
    {
        // The enclosing block closes the stream, so the whole archive is on disk before a reader
        // opens it.
        std::ofstream out(path, std::ios::binary);
        out << Kept(L"\\\\?\\C:\\Dest\\z.zip");
    }
    // With the comment cut off, the last 22 bytes are the classic end record, whose total entry
    // count sits at -12; 0xFFFF there sends readers to the ZIP64 record. That record (56 bytes)
    // and its locator (20) come just before, 98 bytes in all, within the 120 searched. zipfile has
    // already resolved the real sizes and offsets, so each entry's need is computed from them and
    // compared with the presence of tag 0x0001.
    const char* check = R"(
import struct, sys, zipfile
data = open(sys.argv[1], "rb").read()
with zipfile.ZipFile(sys.argv[1]) as z:
    data = data[:len(data) - len(z.comment)]  # the end records come before the comment
assert b"PK\x06\x06" in data[-120:] and b"PK\x06\x07" in data[-120:], "no ZIP64 end records"
assert struct.unpack("<H", data[-12:-10])[0] == 0xFFFF, "no count marker"
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    for info in z.infolist():
        needs = info.file_size >= 1000 or info.header_offset >= 1000
        tags, extra = [], info.extra
        while len(extra) >= 4:
            tag, size = struct.unpack("<HH", extra[:4])
            tags.append(tag)
            extra = extra[4 + size:]
        assert (0x0001 in tags) == needs, info.filename
)";
    std::string script = stem + ".py";
    std::ofstream(script) << check;
    // Only the exit status counts, as the output is discarded. A failed assert in the script gives
    // a nonzero one, and so does a reader that is not installed.
    for (const std::string& command :
         std::vector<std::string>{"unzip -tqq ", "7z t -bd -bso0 ", "python3 " + script + " "})
        EXPECT_EQ(std::system((command + path + " >/dev/null 2>&1").c_str()), 0) << command;
    // The loop uses EXPECT, not ASSERT, so these removals are reached even when a reader refuses
    // the archive.
    std::remove(path.c_str());
    std::remove(script.c_str());
#endif
}

// Cancelled before the run starts, and inside the file of several chunks: its second chunk read,
// with the first one written or on its way.
TEST_F(RunTest, CancellingEndsTheRunWithNothingLeft) {
    for (int cancelAtRead : {0, 2}) {
        SCOPED_TRACE(cancelAtRead);
        dest.files.clear();
        // Run resets the counters but not the cancel flag, so it is set here for both cases: true
        // for 0, and false for 2 to undo the first pass.
        progress.cancel = cancelAtRead == 0;
        int reads = 0;
        testbuild::FaultPlan plan;
        // Reads are counted from 1, so a cancelAtRead of 0 never matches and the flag set
        // beforehand does the work. With 2, the flag rises during the second read.
        plan.chunkRead = [&] {
            if (++reads == cancelAtRead)
                progress.cancel = true;
        };
        testbuild::SetFaultPlan(plan);
        RunResult r = Run({L"a", L"C:\\Dest\\x", L"C:\\dados"});
        // The callback refers to locals of this pass, so it must be dropped before they go out of
        // scope.
        testbuild::SetFaultPlan({});
        EXPECT_EQ(r.exitCode, ExitCancelled);
        EXPECT_EQ(StderrLines(r, false),
                  std::vector<std::wstring>{L"cancelled: no archive was made"});
        EXPECT_TRUE(NothingButHistory());
        // Cancelled inside the file: no chunk is read after the one that saw the cancel.
        EXPECT_EQ(reads, cancelAtRead);
    }
}

} // namespace
} // namespace archiver::fake
