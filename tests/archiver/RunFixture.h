// Whole runs of the archiver's core over the fake file system and the in-memory destination: a
// source tree of folders, text, noise and a file of several chunks, and the run's services.
#pragma once

#include "FakeFileSystem.h"

#include "core/run/Archiver.h"
#include "core/run/History.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <random>
#include <string>
#include <vector>

namespace archiver::fake {

inline std::string Noise(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(size, '\0');
    for (char& c : s)
        c = static_cast<char>(rng());
    return s;
}

inline std::string Text(size_t size) {
    std::string s;
    for (int i = 0; s.size() < size; ++i)
        s += "linha " + std::to_string(i % 977) + " do relatório de clientes\n";
    s.resize(size);
    return s;
}

class RunTest : public ::testing::Test {
public:
    RunTest() {
        files.AddFolder(L"C:\\Dest");
        files.AddFolder(L"C:\\dados");
        files.AddFolder(L"C:\\dados\\sub");
        files.AddFolder(L"C:\\dados\\vazia");
        files.AddFile(L"C:\\dados\\a.txt", Text(5000));
        files.AddFile(L"C:\\dados\\vazio.txt", "");
        files.AddFile(L"C:\\dados\\sub\\ruido.bin", Noise(100000, 1));
        // Three chunks: compressible text, then noise.
        files.AddFile(L"C:\\dados\\sub\\grande.dat", Text(2 << 20) + Noise(600000, 2), SomeTime,
                      attributes::Archive | attributes::ReadOnly);
    }

    RunResult Run(std::vector<std::wstring> args) {
        ParseResult parsed = ParseCommandLine(args);
        EXPECT_TRUE(parsed.ok) << std::string(parsed.error.begin(), parsed.error.end());
        // Each run counts from nothing, as each process does.
        progress.bytesDone = progress.totalBytes = progress.filesListed = 0;
        progress.listing = true;
        return RunArchiver(parsed.options, settings, services, progress);
    }

    // Whether the runs left no file in the destination but the history.
    bool NothingButHistory() const {
        for (const auto& [path, content] : dest.files)
            if (path.size() < std::wcslen(HistoryFileName) ||
                path.compare(path.size() - std::wcslen(HistoryFileName), std::wstring::npos,
                             HistoryFileName) != 0)
                return false;
        return true;
    }

    std::string Kept(const std::wstring& path) {
        auto it = dest.files.find(path);
        return it == dest.files.end() ? std::string() : it->second;
    }

    FakeFileSystem files;
    FakeDestination dest;
    FixedClock clock;
    RunSettings settings;
    RunServices services{files,
                         dest,
                         clock,
                         [](SystemError e) {
                             return L"Erro " + std::to_wstring(e) + L" (" + std::to_wstring(e) +
                                    L")";
                         },
                         dest,
                         dest};
    Progress progress;
};

} // namespace archiver::fake
