// Runs in which every thread of the run has work at once: hundreds of small files opened and read
// ahead by the prefetch threads, files of several chunks deflated side by side by four workers,
// the archive test on threads of its own, and a second run that copies most entries from the
// first archive while it compresses the rest. Built with the thread sanitizer, this is where
// their races show; here they would also lose counts or entries.
#include "RunFixture.h"
#include "ZipReader.h"

#include "core/Text.h"

#include <algorithm>

namespace archiver::fake {
namespace {

constexpr std::int64_t TenMinutes = 10 * 60ll * 10000000;

class ThreadsTest : public RunTest {
public:
    ThreadsTest() {
        settings.threads = 4;
        for (int folder = 0; folder < 8; ++folder) {
            std::wstring dir = L"C:\\dados\\pasta" + std::to_wstring(folder);
            files.AddFolder(dir);
            for (int i = 0; i < 50; ++i) {
                int n = folder * 50 + i;
                // Empty ones, small ones read ahead, and now and then one past the prefetch
                // limit, which the reader opens in turn; text and noise.
                std::size_t size = n % 37 == 0 ? 0 : n % 50 == 7 ? 150000 + n : n * 331 % 20000;
                Add(dir + L"\\f" + std::to_wstring(i) + L".txt",
                    n % 3 ? Text(size) : Noise(size, static_cast<unsigned>(n)));
            }
        }
        // Three chunks each.
        for (int i = 0; i < 2; ++i)
            Add(L"C:\\dados\\grande" + std::to_wstring(i) + L".dat",
                Text((2 << 20) + i * 1000) + Noise(300000, 100 + i));
    }

    void Add(const std::wstring& path, std::string content) {
        files.AddFile(path, std::move(content));
        paths.push_back(path);
    }

    RunResult Backup() {
        clock.utcNow += TenMinutes;
        files.opens.clear();
        RunResult r = Run({L"a", L"C:\\Dest\\b", L"C:\\dados"});
        EXPECT_EQ(r.exitCode, ExitOk) << ToUtf8(r.message);
        return r;
    }

    // Every file of the tree, the fixture's own and ours, is in the archive with its content.
    void ExpectEqualsTree(const RunResult& r) {
        ReadArchive a = ReadZip(dest.files.at(L"\\\\?\\" + r.archivePath));
        std::vector<std::wstring> all = paths;
        for (const wchar_t* f : {L"C:\\dados\\a.txt", L"C:\\dados\\vazio.txt",
                                 L"C:\\dados\\sub\\ruido.bin", L"C:\\dados\\sub\\grande.dat"})
            all.push_back(f);
        for (const std::wstring& path : all) {
            std::string name = ToUtf8(path.substr(3));
            std::replace(name.begin(), name.end(), '\\', '/');
            ASSERT_TRUE(a.entries.count(name)) << name;
            EXPECT_EQ(a.entries[name].data, files.ContentOf(path)) << name;
        }
    }

    int Opens(std::wstring path) {
        path[0] = L'c';
        auto it = files.opens.find(path);
        return it == files.opens.end() ? 0 : it->second;
    }

    std::vector<std::wstring> paths;
};

TEST_F(ThreadsTest, HundredsOfFilesOnFourThreadsThenMostTakenFromTheArchive) {
    RunResult first = Backup();
    EXPECT_EQ(first.reusedFiles, 0u);
    for (const std::wstring& path : paths)
        EXPECT_EQ(Opens(path), 1) << ToUtf8(path);
    ExpectEqualsTree(first);

    // A third of our files rewritten in place (same size, a later time), one large file among
    // them; one file gone and two new ones. The rest is taken from the first archive.
    std::vector<std::wstring> changed;
    for (std::size_t i = 0; i < paths.size(); i += 3) {
        std::string& content = files.ContentOf(paths[i]);
        if (content.empty())
            continue;
        content[content.size() / 2] ^= 0x55;
        files.InfoOf(paths[i]).modified += 1;
        changed.push_back(paths[i]);
    }
    files.Remove(paths[1]);
    paths.erase(paths.begin() + 1);
    for (const wchar_t* name : {L"C:\\dados\\pasta3\\novo.txt", L"C:\\dados\\novo.bin"}) {
        Add(name, Noise(3000, 7));
        changed.push_back(name);
    }
    RunResult second = Backup();
    EXPECT_EQ(second.earlierArchive, first.archivePath);
    // Ours but the changed ones, and the fixture's four, each copied or compressed again by
    // whichever side claimed it first: never both, and never read twice.
    EXPECT_EQ(second.reusedFiles, paths.size() - changed.size() + 4);
    std::uint64_t compressedAgain = 0;
    for (const std::wstring& path : paths) {
        bool read = std::find(changed.begin(), changed.end(), path) != changed.end();
        if (read)
            EXPECT_EQ(Opens(path), 1) << ToUtf8(path);
        else
            EXPECT_LE(Opens(path), 1) << ToUtf8(path);
        compressedAgain += read ? 0 : Opens(path);
    }
    EXPECT_EQ(second.reusedFiles - second.copiedFiles,
              compressedAgain + Opens(L"C:\\dados\\a.txt") + Opens(L"C:\\dados\\vazio.txt") +
                  Opens(L"C:\\dados\\sub\\ruido.bin") + Opens(L"C:\\dados\\sub\\grande.dat"));
    ExpectEqualsTree(second);
}

} // namespace
} // namespace archiver::fake
