// The files an earlier archive holds unchanged, shared between copying them from it and
// compressing them again: a slow earlier archive leaves them to the compressors, a slow source
// to the copy, and each file is given by exactly one of the two. The run is held at known points
// through the fakes' hands, never timed.
#include "RunFixture.h"
#include "ZipReader.h"

#include "core/Text.h"
#include "core/zip/Compressor.h"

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

} // namespace
} // namespace archiver::fake
