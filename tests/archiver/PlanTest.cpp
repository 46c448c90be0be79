// The files an earlier archive holds unchanged, shared between copying them from it and
// compressing them again: a slow earlier archive leaves them to the compressors, a slow source
// to the copy, and each file is given by exactly one of the two. The run is held at known points
// through the fakes' hands, never timed.
#include "RunFixture.h"
#include "ZipReader.h"

#include "core/Text.h"
#include "core/zip/Compressor.h"
#include "core/zip/SharePlan.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

namespace archiver::fake {
namespace {

constexpr std::int64_t TenMinutes = 10 * 60ll * 10000000;
constexpr auto Bound = std::chrono::seconds(30);

class PlanTest : public RunTest {
public:
    PlanTest() {
        settings.threads = 2;
        // From the least compressible to the most, after the fixture's empty file and noise. The
        // photo makes the archive larger than what opening it reads of it, so that a copy reads.
        files.AddFile(L"C:\\dados\\sub\\foto.jpg", Noise(1500000, 3));
        files.AddFile(L"C:\\dados\\notas.txt", Text(30000));
        files.AddFile(L"C:\\dados\\muito.txt", std::string(40000, 'a'));
    }
    ~PlanTest() override {
        files.opening = nullptr;
        dest.archiveRead = nullptr;
    }

    RunResult Backup() {
        clock.utcNow += TenMinutes;
        files.opens.clear();
        progress.SetCurrent(L"");
        RunResult r = Run({L"a", L"C:\\Dest\\b", L"C:\\dados"});
        EXPECT_EQ(r.exitCode, ExitOk) << ToUtf8(r.message);
        return r;
    }

    // The first run, then a.txt rewritten: the second run compresses it, and shares the rest.
    void FirstRunThenAChange() {
        first_ = Backup();
        ASSERT_EQ(first_.exitCode, ExitOk);
        files.ContentOf(L"C:\\dados\\a.txt")[10] ^= 0x20;
        files.InfoOf(L"C:\\dados\\a.txt").modified += 1;
    }

    int Opens(const std::wstring& path) {
        auto it = files.opens.find(L"c:\\dados\\" + path);
        return it == files.opens.end() ? 0 : it->second;
    }

    // The archive holds the tree, and lists it in the first archive's order (the listing's),
    // whatever order its data went out in.
    void ExpectTheTree(const RunResult& r) {
        ReadArchive made = ReadZip(dest.files.at(L"\\\\?\\" + r.archivePath));
        ReadArchive before = ReadZip(dest.files.at(L"\\\\?\\" + first_.archivePath));
        EXPECT_EQ(made.names, before.names);
        for (const wchar_t* f : Shared) {
            std::string name = "dados/" + ToUtf8(f);
            std::replace(name.begin(), name.end(), '\\', '/');
            EXPECT_EQ(made.entries[name].data, files.ContentOf(L"C:\\dados\\" + std::wstring(f)))
                << name;
        }
        EXPECT_EQ(made.entries["dados/a.txt"].data, files.ContentOf(L"C:\\dados\\a.txt"));
        EXPECT_EQ(r.reusedFiles, 6u);
    }

    static constexpr const wchar_t* Shared[] = {L"vazio.txt",     L"sub\\ruido.bin",
                                                L"sub\\foto.jpg", L"sub\\grande.dat",
                                                L"notas.txt",     L"muito.txt"};
    RunResult first_;
    std::mutex mutex_;
    std::condition_variable changed_;
};

// The first copy from the earlier archive waits until the compressors have opened every other
// file: they take all of them, and at most that one entry is copied.
TEST_F(PlanTest, ASlowEarlierArchiveLeavesTheUnchangedFilesToTheCompressors) {
    FirstRunThenAChange();
    std::set<std::wstring> opened;
    bool held = false;
    files.opening = [&](const std::wstring& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        opened.insert(path);
        changed_.notify_all();
    };
    dest.archiveRead = [&](const std::wstring&, std::uint64_t) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Only the writer names a file, and while it writes only a copy reads the archive.
        if (held || progress.Current().empty())
            return;
        held = true;
        EXPECT_TRUE(changed_.wait_for(lock, Bound, [&] { return opened.size() == 6; }))
            << "the compressors did not open the other files while a copy was slow: "
            << opened.size();
    };
    RunResult r = Backup();
    EXPECT_LE(r.copiedFiles, 1u);
    int opens = 0;
    for (const wchar_t* f : Shared) {
        EXPECT_LE(Opens(f), 1) << ToUtf8(f);
        opens += Opens(f);
    }
    EXPECT_EQ(opens + r.copiedFiles, 6u);
    ExpectTheTree(r);
}

// Every open waits until the writer has copied all it could claim: it copies all but what the
// small files' readers claimed before they were held, and never the least compressible first.
TEST_F(PlanTest, ASlowSourceLeavesTheUnchangedFilesToTheCopy) {
    FirstRunThenAChange();
    std::uint64_t total = 0, held = 0;
    for (const wchar_t* f : Shared)
        total += files.ContentOf(L"C:\\dados\\" + std::wstring(f)).size();
    total += files.ContentOf(L"C:\\dados\\a.txt").size();
    files.opening = [&](const std::wstring& path) {
        std::unique_lock<std::mutex> lock(mutex_);
        held += files.ContentOf(path).size();
        // The writer's progress moves without telling this hand: it looks again now and then.
        const auto until = std::chrono::steady_clock::now() + Bound;
        while (progress.bytesDone + held < total && std::chrono::steady_clock::now() < until)
            changed_.wait_for(lock, std::chrono::milliseconds(2));
        EXPECT_GE(progress.bytesDone + held, total) << "the writer stopped copying";
    };
    RunResult r = Backup();
    EXPECT_GE(r.copiedFiles, 6u - Prefetchers);
    EXPECT_EQ(Opens(L"a.txt"), 1);
    // What the compressors took is from their end: the empty file and the noise, never text.
    for (const wchar_t* f : {L"sub\\grande.dat", L"notas.txt", L"muito.txt"})
        EXPECT_EQ(Opens(f), 0) << ToUtf8(f);
    ExpectTheTree(r);
}

// The rule alone, on a clock of its own: item 0 is the compressor's (100 MB of text), items 1 to
// 4 are shared: noise of 50 MB that the earlier archive stored, then three texts of 40 MB that
// copy as 10 MB each.
struct Rates {
    static constexpr std::uint64_t MB = 1 << 20;
    SharePlan::Clock::time_point t0 = SharePlan::Clock::time_point() + std::chrono::hours(1);
    SharePlan plan{1,
                   {100 * MB, 50 * MB, 40 * MB, 40 * MB, 40 * MB},
                   {50 * MB, 10 * MB, 10 * MB, 10 * MB},
                   {true, false, false, false},
                   t0};

    SharePlan::Clock::time_point At(double seconds) const {
        return t0 + std::chrono::duration_cast<SharePlan::Clock::duration>(
                        std::chrono::duration<double>(seconds));
    }
    // The writer, at work from the start, has written `mb` of compressed entries in `seconds`,
    // then copied `copiedMb` in `copySeconds`, and now waits for the compressor.
    void Destination(double mb, double seconds, double copiedMb = 0, double copySeconds = 0) {
        plan.Wrote(static_cast<std::uint64_t>(mb * MB));
        if (copySeconds > 0) {
            plan.WriterWorks(At(seconds), SharePlan::Copies);
            plan.Copied(static_cast<std::uint64_t>(copiedMb * MB));
        }
        plan.WriterWaits(At(seconds + copySeconds));
    }
    // Two workers compressed `mb` into deflated or stored chunks in `seconds` each.
    void Compressed(double mb, double seconds, bool stored) {
        plan.Compressed(static_cast<std::uint64_t>(mb * MB),
                        std::chrono::duration_cast<SharePlan::Clock::duration>(
                            std::chrono::duration<double>(2 * seconds)),
                        2, stored);
    }
};

TEST(SharePlanTest, UntilTheDestinationIsMeasuredBothSidesWaitAndAStalledCopyCountsAsEndless) {
    Rates r;
    EXPECT_EQ(r.plan.Ask(1, r.At(0)), SharePlan::Wait);
    EXPECT_EQ(r.plan.Ask(1, r.At(0.05)), SharePlan::Wait);
    EXPECT_EQ(r.plan.WriterMove(4, r.At(0.05)), SharePlan::LookAgain);
    // A copy that has not moved a byte in half a second: the compressor takes what it is
    // asked about.
    r.plan.WriterWorks(r.At(0.05), SharePlan::Copies);
    ASSERT_TRUE(r.plan.Claim(4, SharePlan::Copying));
    r.plan.CopyingFrom(4);
    EXPECT_EQ(r.plan.Ask(2, r.At(0.55)), SharePlan::Take);
    EXPECT_EQ(r.plan.Ask(4, r.At(0.55)), SharePlan::Leave);
}

// Each row: what the writer wrote and in how long, then copied and in how long (none: a copy is
// taken to cost a write and a read); what the compressor deflated and stored, each in how long
// (none: not measured); the answers for items 1 to 3, asked in turn, each one taken claimed
// before the next is asked; and what the reader read of the source and in how long. A file
// compressed again costs the longest of its read, its compression and its entry's write, a copy
// its read and its write.
TEST(SharePlanTest, TheCompressorTakesAFileWhereCompressingItCostsLessThanCopyingIt) {
    using A = SharePlan::Answer;
    constexpr A Take = SharePlan::Take, Leave = SharePlan::Leave, Wait = SharePlan::Wait;
    struct Row {
        const char* what;
        double wroteMb, writeSeconds, copiedMb, copySeconds;
        double deflatedMb, deflateSeconds, storedMb, storeSeconds;
        A answers[3];
        double readMb = 0, readSeconds = 0;
    } rows[] = {
        // At 12 MB/s a text's copy takes 1.67 s, its write alone 0.83 s; it deflates in 0.4 s.
        {"a slow destination", 12, 1.0, 0, 0, 95, 0.95, 0, 0, {Take, Take, Take}},
        // At 50 MB/s: the noise copies in 2 s and is written in 1 s, its compression (at the
        // rate of deflating, standing in for storing) taking as long; a text copies in 0.4 s,
        // and deflates in 0.8 s.
        {"a destination faster than deflating", 50, 1.0, 0, 0, 95, 1.9, 0, 0, {Take, Leave, Leave}},
        // Writing at 1 000 MB/s into the system's cache, copying at 250 MB/s off the disk: the
        // noise copies in 0.2 s and is stored again in 0.185 s; a text copies in 0.04 s.
        {"a local disk", 100, 0.1, 25, 0.1, 95, 0.95, 27, 0.1, {Take, Leave, Leave}},
        // Storing at 10 MB/s: the noise takes 5 s against its copy's 2 s;
        // the texts deflate at 200 MB/s, in 0.2 s, as fast as they are written, against 0.4 s.
        {"a compressor that stores slowly", 50, 1.0, 0, 0, 95, 0.475, 10, 1.0, {Leave, Take, Take}},
        // No rate for either kind: one trial, the noise, while the compressor's own item, still
        // under way, is the trial of deflating.
        {"no measure of the compressor", 12, 1.0, 0, 0, 0, 0, 0, 0, {Take, Wait, Wait}},
        // Reading the source at 10 MB/s (a cold disk): the noise takes 5 s to read, a text 4 s,
        // against copies of 2 s and 0.4 s, however fast the compressor.
        {"a slow source", 50, 1.0, 0, 0, 95, 0.475, 50, 0.05, {Leave, Leave, Leave}, 10, 1.0},
        // Copying at 100 MB/s, writing at 50 (the earlier archive in the system's cache): an
        // entry's write alone takes longer than its copy, so no compressor, however fast, wins.
        {"copies quicker than writes", 50, 1.0, 20, 0.2, 0, 0, 0, 0, {Leave, Leave, Leave}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Rates r;
        r.Destination(row.wroteMb, row.writeSeconds, row.copiedMb, row.copySeconds);
        if (row.deflatedMb)
            r.Compressed(row.deflatedMb, row.deflateSeconds, false);
        if (row.storedMb)
            r.Compressed(row.storedMb, row.storeSeconds, true);
        if (row.readMb)
            r.plan.SourceRead(static_cast<std::uint64_t>(row.readMb * Rates::MB),
                              std::chrono::duration_cast<SharePlan::Clock::duration>(
                                  std::chrono::duration<double>(row.readSeconds)));
        for (std::size_t item = 1; item <= 3; ++item) {
            const A answer = r.plan.Ask(item, r.At(10));
            EXPECT_EQ(answer, row.answers[item - 1]) << "item " << item;
            if (answer == Take) {
                EXPECT_TRUE(r.plan.Claim(item, SharePlan::Compressing));
            }
        }
    }
}

// The writer's side of the same rule, for item 4, the next it would copy (a text of 40 MB that
// copies as 10 MB), with nothing compressed ready: it waits for the compressor only where the
// compressor would give the file at less cost.
TEST(SharePlanTest, TheWriterCopiesWhereCopyingCostsNoMoreThanCompressing) {
    struct Row {
        const char* what;
        double wroteMb, writeSeconds, deflatedMb, deflateSeconds;
        SharePlan::Move move;
    } rows[] = {
        {"nothing measured", 0, 0.05, 0, 0, SharePlan::LookAgain},
        {"the compressor not measured, its entry's write shorter than its copy", 12, 1.0, 0, 0,
         SharePlan::LookAgain},
        {"a slow destination", 12, 1.0, 95, 0.95, SharePlan::AwaitCompressor},
        {"a destination faster than deflating", 50, 1.0, 95, 1.9, SharePlan::CopyIt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Rates r;
        if (row.wroteMb > 0)
            r.Destination(row.wroteMb, row.writeSeconds);
        if (row.deflatedMb > 0)
            r.Compressed(row.deflatedMb, row.deflateSeconds, false);
        const double at = row.wroteMb > 0 ? 10 : row.writeSeconds; // still at work, unmeasured
        EXPECT_EQ(r.plan.WriterMove(4, r.At(at)), row.move);
    }
}

} // namespace
} // namespace archiver::fake
