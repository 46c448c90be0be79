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
#include <limits>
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
// copy as 10 MB each. The destination has to write the compressor's own entry (as large as it
// shrinks) and each shared entry the compressor takes, and to copy each one it does not.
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
    // Two workers compressed `mb` to `outMb` into deflated or stored chunks in `seconds` each.
    void Compressed(double mb, double outMb, double seconds, bool stored) {
        plan.Compressed(static_cast<std::uint64_t>(mb * MB), static_cast<std::uint64_t>(outMb * MB),
                        std::chrono::duration_cast<SharePlan::Clock::duration>(
                            std::chrono::duration<double>(2 * seconds)),
                        2, stored);
    }
};

TEST(SharePlanTest, UntilTheDestinationIsMeasuredTheCompressorWaitsAndAStalledOneCountsAsEndless) {
    Rates r;
    EXPECT_EQ(r.plan.Ask(1, r.At(0)), SharePlan::Wait);
    EXPECT_EQ(r.plan.Ask(1, r.At(0.05)), SharePlan::Wait);
    // At work for half a second, not a byte written: the compressor takes the noise as a trial.
    EXPECT_EQ(r.plan.Ask(1, r.At(0.5)), SharePlan::Take);
    ASSERT_TRUE(r.plan.Claim(4, SharePlan::Copying));
    EXPECT_EQ(r.plan.Ask(4, r.At(0.5)), SharePlan::Leave);
}

// Each row: what the writer wrote and in how long, what the compressor deflated of its own item
// (to half its size) and stored, each in how long (none: not measured), the answers for items 1
// to 3, asked in turn, each one taken claimed before the next is asked; and what the writer
// copied and in how long (none: copies are taken to cost a write and a read).
TEST(SharePlanTest, TakesAFileWhileItsWorkWouldEndBeforeTheDestinations) {
    using A = SharePlan::Answer;
    constexpr A Take = SharePlan::Take, Leave = SharePlan::Leave, Wait = SharePlan::Wait;
    struct Row {
        const char* what;
        double movedMb, movedSeconds, deflatedMb, deflateSeconds, storedMb, storeSeconds;
        A answers[3];
        double copiedMb = 0, copySeconds = 0;
    } rows[] = {
        // At 10 MB/s, 45 MB left to write and 80 MB to copy: 20.5 s, against 0.05 s of the own
        // item left, then 0.5 s of noise (the deflate rate standing in for storing) and 0.4 s
        // per text.
        {"a slow destination, a fast compressor", 5, 0.5, 95, 0.95, 0, 0, {Take, Take, Take}},
        // At 1 000 MB/s: 0.04 s to write, 0.16 s to copy; less than any file alone.
        {"a fast destination", 10, 0.01, 95, 0.95, 0, 0, {Leave, Leave, Leave}},
        // Writing at 50 MB/s, deflating at 25: the destination's 4 s fall to 3 s as the noise is
        // taken (2.2 s of the compressor's), and the first text (1.6 s more) waits for the
        // compressor to work some of that off.
        {"a compressor at half the destination's rate", 10, 0.2, 95, 3.8, 0, 0,
         {Take, Wait, Wait}},
        // Storing at 10 MB/s (a slow source disk): the noise alone takes 5 s against the
        // destination's 2.05 s, and goes to the copying; the texts deflate at 100 MB/s.
        {"a compressor that stores slowly", 10, 0.1, 95, 0.95, 10, 1.0, {Leave, Take, Take}},
        // No rate for either kind: one trial, the noise, while the compressor's own item, still
        // under way, is the trial of deflating.
        {"no measure of the compressor", 5, 0.5, 0, 0, 0, 0, {Take, Wait, Wait}},
        // Writing at 1 000 MB/s into the system's cache, copying at 10 MB/s off the disk: the 70
        // MB left to copy take 7 s; each file taken leaves less of them.
        {"fast writes, slow copies", 10, 0.01, 95, 0.95, 0, 0, {Take, Take, Wait}, 10, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Rates r;
        r.Destination(row.movedMb, row.movedSeconds, row.copiedMb, row.copySeconds);
        if (row.deflatedMb)
            r.Compressed(row.deflatedMb, row.deflatedMb / 2, row.deflateSeconds, false);
        if (row.storedMb)
            r.Compressed(row.storedMb, row.storedMb, row.storeSeconds, true);
        for (std::size_t item = 1; item <= 3; ++item) {
            const A answer = r.plan.Ask(item, r.At(10));
            EXPECT_EQ(answer, row.answers[item - 1]) << "item " << item;
            if (answer == Take) {
                EXPECT_TRUE(r.plan.Claim(item, SharePlan::Compressing));
            }
        }
    }
}

// The writer's side of the same rule, for item 4, the next it would copy (10 MB), with nothing
// compressed ready. Each row: what the writer wrote and in how long, what the compressor
// deflated of its own item (to half its size) and in how long, how long it can go on without the
// writer, the move; and what the writer copied before and in how long, what the compressor
// stored and in how long.
TEST(SharePlanTest, TheWriterCopiesOnlyWhereTheCompressorWouldEndAfterTheDestination) {
    constexpr double Never = std::numeric_limits<double>::infinity();
    struct Row {
        const char* what;
        double movedMb, movedSeconds, deflatedMb, deflateSeconds, secondsToStall;
        SharePlan::Move move;
        double copiedMb = 0, copySeconds = 0, storedMb = 0, storeSeconds = 0;
    } rows[] = {
        {"nothing measured", 0, 0.05, 0, 0, Never, SharePlan::LookAgain},
        // The compressor would take all 170 MB in 1.75 s, the destination has 20.5 s.
        {"a slow destination", 5, 0.5, 95, 0.95, Never, SharePlan::AwaitCompressor},
        // 0.2 s left at 1 000 MB/s; the copy takes 0.02 s of it.
        {"a fast destination", 10, 0.01, 95, 0.95, Never, SharePlan::CopyIt},
        // Copying at 500 MB/s, the copy holds the compressor up for 0.01 s, which it can spare
        // ...
        {"a fast destination, the copy longer than the compressor can go on", 10, 0.01, 95, 0.95,
         0.01, SharePlan::CopyIt, 10, 0.02},
        // ... but not with 0.5 s of its own left, at 10 MB/s, against the destination's 0.18 s ...
        {"a fast destination, a busy compressor", 10, 0.01, 95, 9.5, 0.01,
         SharePlan::AwaitCompressor, 10, 0.02},
        // ... unless copies are not measured yet: this one measures them.
        {"a busy compressor, no copy yet", 10, 0.01, 95, 9.5, 0.01, SharePlan::CopyIt},
        // Its own item done, half of it in stored chunks: nothing of it is left to count.
        {"a busy compressor done with its own file in both kinds of chunk", 10, 0.01, 50, 5.0, 0.01,
         SharePlan::CopyIt, 10, 0.02, 50, 0.5},
        {"no measure of the compressor, the destination with time left", 5, 0.5, 0, 0, Never,
         SharePlan::LookAgain},
        {"no measure of the compressor, the destination nearly done", 10, 0.01, 0, 0, Never,
         SharePlan::CopyIt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Rates r;
        if (row.movedMb > 0)
            r.Destination(row.movedMb, row.movedSeconds, row.copiedMb, row.copySeconds);
        if (row.deflatedMb > 0)
            r.Compressed(row.deflatedMb, row.deflatedMb / 2, row.deflateSeconds, false);
        if (row.storedMb > 0)
            r.Compressed(row.storedMb, row.storedMb, row.storeSeconds, true);
        const double at = row.movedMb > 0 ? 10 : row.movedSeconds; // still at work, unmeasured
        EXPECT_EQ(r.plan.WriterMove(4, r.At(at), row.secondsToStall), row.move);
    }
}

} // namespace
} // namespace archiver::fake
