// Whole archiver runs for the fuzz targets and the seed-maker: the fake file system and the
// in-memory destination of the native tests, the series "b" in C:\Dest, and the check that an
// archive holds exactly a tree.
#pragma once

#include "FakeFileSystem.h"
#include "FuzzSupport.h"
#include "ReadBack.h"

#include "core/Text.h"
#include "core/run/Archiver.h"

#include <map>
#include <string>
#include <vector>

namespace archiver::fuzz {

constexpr std::int64_t Minute = 60ll * 10000000;

// Text that deflate shrinks well (a period far inside its window), so that a file of several
// chunks makes an archive of a few kilobytes.
inline std::string Lines(std::size_t size, unsigned seed = 0) {
    std::string s;
    for (unsigned i = seed; s.size() < size; ++i)
        s += "linha " + std::to_string(i % 40) + " do relatório de clientes\n";
    s.resize(size);
    return s;
}

inline std::string Noise(std::size_t size, unsigned seed) {
    std::string s(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x);
    }
    return s;
}

struct TreeFile {
    std::wstring path; // below C:\dados
    std::string content;
};

// The tree the seeds of the whole-run target were made from: text, an empty file, noise that
// deflate cannot shrink, a file of two chunks, an empty folder.
inline std::vector<TreeFile> SeedTree() {
    return {{L"a.txt", Lines(5000)},
            {L"b.txt", Lines(5000, 7)},
            {L"vazio.txt", ""},
            {L"sub\\ruido.bin", Noise(3000, 1)},
            {L"sub\\grande.dat", Lines((1u << 20) + 70000, 3)}};
}

class RunBench {
public:
    static constexpr const wchar_t* Dest = L"\\\\?\\C:\\Dest\\";
    // The first archive of the series, as the run names it.
    static constexpr const wchar_t* FirstArchive = L"\\\\?\\C:\\Dest\\b.zip";

    // `tree` must outlive the bench (it is several MiB: not copied for each input).
    explicit RunBench(const std::vector<TreeFile>& tree) : tree_(tree) {
        files.AddFolder(L"C:\\Dest");
        files.AddFolder(L"C:\\dados");
        files.AddFolder(L"C:\\dados\\sub");
        files.AddFolder(L"C:\\dados\\vazia");
        std::int64_t t = fake::SomeTime;
        for (const TreeFile& f : tree_) {
            std::wstring path = L"C:\\dados\\" + f.path;
            files.AddFile(path, f.content, t);
            files.SetTimes(path, t + 5 * Minute, t - 60 * Minute);
            t += Minute;
        }
        settings.threads = 1;
        // A kept archive is read through on every run: whichever archive stands as the backup
        // after a run, made or kept, must hold the tree.
        settings.config.checkDays = 0;
    }

    // One run into the series "b", ten minutes after the one before.
    RunResult Backup() {
        clock.utcNow += 10 * Minute;
        progress.bytesDone = progress.totalBytes = progress.filesListed = 0;
        progress.listing = true;
        Options options;
        options.command = L"a";
        options.archive = L"C:\\Dest\\b";
        options.sources = {L"C:\\dados"};
        return RunArchiver(options, settings, services, progress);
    }

    // A run with `earlier` as the series' newest archive, after the run that made it: the archive
    // that stands after it, made or kept, must hold the tree, unless it refused for space on a
    // mark that says the archive will be huge. Anything else aborts.
    void ExpectTreeAfterRunOver(const std::string& earlier) {
        dest.files[FirstArchive] = earlier;
        clock.utcNow += 10 * Minute;
        RunResult r = Backup();
        if (r.exitCode == ExitWriteFailed && r.refusedForSpace)
            return;
        if (r.exitCode != ExitOk)
            Fail("the run over the earlier archive ended with " + std::to_string(r.exitCode) +
                 ": " + ToUtf8(r.message));
        ExpectTree(Archive(r));
    }

    const std::string& Archive(const RunResult& r) {
        return dest.files.at(L"\\\\?\\" + r.archivePath);
    }

    // Aborts unless `archive` holds the tree's files and folders, named as the run names them,
    // with their bytes, and nothing else.
    void ExpectTree(const std::string& archive) const {
        ReadBackArchive read;
        try {
            read = ReadBack(archive);
        } catch (const std::exception& e) {
            Fail(std::string("the new archive does not read back: ") + e.what());
        }
        std::map<std::string, std::string> expected = {
            {"dados/", ""}, {"dados/sub/", ""}, {"dados/vazia/", ""}};
        for (const TreeFile& f : tree_) {
            std::string name = "dados/" + ToUtf8(f.path);
            for (char& c : name)
                if (c == '\\')
                    c = '/';
            expected[name] = f.content;
        }
        if (read.entries.size() != expected.size())
            Fail("the new archive holds " + std::to_string(read.entries.size()) +
                 " entries, the tree " + std::to_string(expected.size()));
        for (const auto& [name, content] : expected) {
            auto it = read.entries.find(name);
            if (it == read.entries.end())
                Fail("the new archive lacks " + name);
            if (it->second.data != content)
                Fail("the new archive holds other bytes under " + name);
        }
    }

    fake::FakeFileSystem files;
    fake::FakeDestination dest;
    fake::FixedClock clock;
    RunSettings settings;
    RunServices services{files, dest,
                         clock, [](SystemError e) { return L"Erro " + std::to_wstring(e); },
                         dest,  dest};
    Progress progress;

private:
    const std::vector<TreeFile>& tree_;
};

} // namespace archiver::fuzz
