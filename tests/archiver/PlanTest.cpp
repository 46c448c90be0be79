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

// The rule alone, on a clock of its own: item 0 is the compressor's (10 MB of text), items 1 to 4
// are shared: noise of 50 MB that the earlier archive stored, then three texts of 40 MB that
// copy as 10 MB each.
struct Rates {
    static constexpr std::uint64_t MB = 1 << 20;
    SharePlan plan{1,
                   {10 * MB, 50 * MB, 40 * MB, 40 * MB, 40 * MB},
                   {50 * MB, 10 * MB, 10 * MB, 10 * MB},
                   {true, false, false, false}};
    SharePlan::Clock::time_point t0 = SharePlan::Clock::time_point() + std::chrono::hours(1);

    SharePlan::Clock::time_point At(double seconds) const {
        return t0 + std::chrono::duration_cast<SharePlan::Clock::duration>(
                        std::chrono::duration<double>(seconds));
    }
    // The writer claims item 4 and copies its 10 MB in `seconds`.
    void CopyTheLast(double seconds) {
        ASSERT_TRUE(plan.Claim(4, SharePlan::Copying));
        plan.CopyingFrom(4);
        plan.CopyStarted(10 * MB, At(0));
        plan.CopyEnded(10 * MB, At(seconds));
    }
    // Two workers compressed `mb` into deflated or stored chunks in `seconds` each.
    void Compressed(std::uint64_t mb, double seconds, bool stored) {
        plan.Compressed(mb * MB,
                        std::chrono::duration_cast<SharePlan::Clock::duration>(
                            std::chrono::duration<double>(2 * seconds)),
                        2, stored);
    }
};

TEST(SharePlanTest, BeforeAnyCopyTheCompressorWaitsAndAStalledCopyCountsAsSlow) {
    Rates r;
    EXPECT_EQ(r.plan.Ask(2, r.At(0)), SharePlan::Wait);
    ASSERT_TRUE(r.plan.Claim(4, SharePlan::Copying));
    r.plan.CopyingFrom(4);
    r.plan.CopyStarted(10 * Rates::MB, r.At(0));
    EXPECT_EQ(r.plan.Ask(2, r.At(0.5)), SharePlan::Wait);
    EXPECT_EQ(r.plan.Ask(2, r.At(1.5)), SharePlan::Take); // not a byte in a second and a half
    EXPECT_EQ(r.plan.Ask(4, r.At(1.5)), SharePlan::Leave);
}

// Each row: how long the copy of the last item took, what the compressor compressed of its own
// item into deflated chunks and how long that took (none: not measured), what it stored and how
// long that took, and the answer for each shared item still open. At 10 MB/s the copying has
// 20 MB (2 s) before item 1, 10 MB (1 s) before item 2 and none before item 3.
TEST(SharePlanTest, TakesAFileOnlyWhereItWouldFinishItBeforeTheCopyingCame) {
    struct Row {
        const char* what;
        double copySeconds;
        std::uint64_t deflatedMb;
        double deflateSeconds;
        std::uint64_t storedMb;
        double storeSeconds;
        SharePlan::Answer item1, item2, item3;
    } rows[] = {
        {"no measure of the compressor: a trial where the copying has over a second to go", 1.0, 0,
         0, 0, 0, SharePlan::Take, SharePlan::Wait, SharePlan::Wait},
        // Deflating at 100 MB/s: item 2 is done in (10 - 5 + 40) MB / 100 MB/s = 0.45 s.
        {"a slow destination, a fast compressor", 1.0, 5, 0.05, 0, 0, SharePlan::Take,
         SharePlan::Take, SharePlan::Wait},
        // The copying at 1 000 MB/s comes to item 1 in 0.02 s, to item 2 in 0.01 s.
        {"a fast destination", 0.01, 5, 0.05, 1, 0.001, SharePlan::Wait, SharePlan::Wait,
         SharePlan::Wait},
        // Deflating at 10 MB/s: item 2 takes 4.5 s against the copying's 1 s. The stored noise
        // is still a trial: no chunk has been stored yet.
        {"a slow compressor", 1.0, 5, 0.5, 0, 0, SharePlan::Take, SharePlan::Wait, SharePlan::Wait},
        // Storing at 1 000 MB/s: the noise is done in 0.5 s (the text ahead of it) + 0.05 s.
        {"a slow compressor that stores fast", 1.0, 5, 0.5, 10, 0.01, SharePlan::Take,
         SharePlan::Wait, SharePlan::Wait},
        // Storing at 10 MB/s: the noise (40 MB left of it at that rate) takes 4 s, the copying 2 s.
        {"a compressor that stores slowly (a slow source disk)", 1.0, 5, 0.05, 10, 1.0,
         SharePlan::Wait, SharePlan::Take, SharePlan::Wait},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Rates r;
        r.CopyTheLast(row.copySeconds);
        if (row.deflatedMb)
            r.Compressed(row.deflatedMb, row.deflateSeconds, false);
        if (row.storedMb)
            r.Compressed(row.storedMb, row.storeSeconds, true);
        EXPECT_EQ(r.plan.Ask(1, r.At(5)), row.item1);
        EXPECT_EQ(r.plan.Ask(2, r.At(5)), row.item2);
        EXPECT_EQ(r.plan.Ask(3, r.At(5)), row.item3);
    }
}

} // namespace
} // namespace archiver::fake
