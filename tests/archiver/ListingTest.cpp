// The listing rules over the fake file system: order, what is left out and why, links, the
// archive's own folder and earlier backups.
#include "FakeFileSystem.h"

#include "core/run/SourceList.h"

#include <gtest/gtest.h>

namespace archiver::fake {
namespace {

// Gives the error's number instead of a system message, so expected texts do not depend on the
// machine's language: AccessDenied reads "(5)".
std::wstring Text(SystemError e) {
    return L"(" + std::to_wstring(e) + L")";
}

// Each test starts from a fresh tree under C:\dados, adds what it needs and calls List, whose full
// results stay in the members for further checks.
class ListingTest : public ::testing::Test {
protected:
    ListingTest() {
        files.AddFolder(L"C:\\dados");
        files.AddFolder(L"C:\\dados\\b");
        files.AddFile(L"C:\\dados\\b\\x.txt", "x");
        files.AddFile(L"C:\\dados\\a.txt", "aa");
        // Expected in none of the lists below, while ~nota.tmp is: a leading tilde and the .tmp
        // ending are not enough to be left out.
        files.AddFile(L"C:\\dados\\~b.77-1.tmp", "another run's archive in the making");
        files.AddFile(L"C:\\dados\\~nota.tmp", "the user's own");
    }

    // "name" for each item, "path: why" for each left out.
    std::vector<std::wstring> List(const std::wstring& archiveFolder,
                                   const std::wstring& prefix = L"",
                                   const std::wstring& dateFormat = L"") {
        Options options;
        options.sources = {L"C:\\dados"};
        sources = ResolveSources(options, files, Text);
        // FullPath comes first, so ExclusionFor receives an absolute path with any ".." resolved.
        Exclusion exclusion = ExclusionFor(files.FullPath(archiveFolder), files);
        exclusion.archivePrefix = prefix;
        exclusion.dateFormat = dateFormat;
        listing = ListSources(sources, exclusion, files, Text, progress);
        // Items come first, then what was left out. A directory gets a closing backslash, so the
        // source itself, whose relative path is empty, shows as a lone backslash.
        std::vector<std::wstring> out;
        for (const Item& i : listing.items)
            out.push_back(i.relative + (i.directory ? L"\\" : L""));
        for (const LeftOut& l : listing.leftOut)
            out.push_back(Describe(l, Language::English));
        return out;
    }

    FakeFileSystem files;
    std::vector<Source> sources;
    Listing listing;
    Progress progress;
};

TEST_F(ListingTest, FoldersComeBeforeTheirContentsInNameOrderWithoutTemporaryFiles) {
    // Lies outside the source, so the archive's folder takes nothing out of the listing.
    files.AddFolder(L"C:\\outro");
    EXPECT_EQ(List(L"C:\\outro"), (std::vector<std::wstring>{L"\\", L"a.txt", L"b\\",
                                                             L"b\\x.txt", L"~nota.tmp"}));
    // 2 bytes of a.txt, 1 of x.txt and 14 of ~nota.tmp; the temporary archive's bytes must not be
    // counted.
    EXPECT_EQ(progress.totalBytes.load(), 2u + 1 + 14);
    EXPECT_EQ(progress.filesListed.load(), 3u);
    EXPECT_FALSE(progress.listing.load());
    // Only the source itself was opened for its identity: no folder of it leads to the archive's.
    EXPECT_EQ(files.identitiesAsked.size(), 3u); // the archive's folder, its drive, the source
}

TEST_F(ListingTest, TheArchivesFolderInsideTheSourceIsLeftOutHoweverSpelled) {
    files.AddFolder(L"C:\\dados\\bak");
    files.AddFile(L"C:\\dados\\bak\\velho.zip", "an earlier backup");
    // The folder as it was added, in capitals with a trailing backslash, and by way of "..": all
    // three must exclude the same folder.
    for (const wchar_t* spelling : {L"C:\\dados\\bak", L"C:\\DADOS\\BAK\\", L"C:\\dados\\b\\..\\bak"}) {
        // The spellings are plain ASCII, so narrowing each character to char loses nothing.
        SCOPED_TRACE(std::string(spelling, spelling + wcslen(spelling)));
        progress.totalBytes = 0;
        EXPECT_EQ(List(spelling), (std::vector<std::wstring>{L"\\", L"a.txt", L"b\\",
                                                             L"b\\x.txt", L"~nota.tmp"}));
        EXPECT_EQ(listing.excluded, L"C:\\dados\\bak");
    }
}

TEST_F(ListingTest, InTheArchivesOwnFolderOnlyEarlierBackupsOfTheSeriesAreLeftOut) {
    files.AddFile(L"C:\\dados\\2026-12-16 (2).zip", "an earlier backup");
    files.AddFile(L"C:\\dados\\fotos.zip", "the user's own");
    // The archive's folder is the source itself, so excluding the folder would leave nothing; the
    // name decides instead. "2026-12-16 (2).zip" fits the date format with a number added, and
    // "fotos.zip" does not.
    EXPECT_EQ(List(L"C:\\dados", L"", L"YYYY-MM-DD"),
              (std::vector<std::wstring>{L"\\", L"a.txt", L"b\\", L"b\\x.txt", L"fotos.zip",
                                         L"~nota.tmp"}));
    // An earlier backup is reported by its full path, though it is not among the items.
    EXPECT_EQ(listing.earlierArchives,
              std::vector<std::wstring>{L"C:\\dados\\2026-12-16 (2).zip"});
}

TEST_F(ListingTest, ALinkToAFolderIsStoredAndNotFollowed) {
    // Listing this link would give C:\dados again, with b and the link inside it, so following it
    // would never end. It must appear as one directory with nothing below it.
    files.AddLink(L"C:\\dados\\b\\volta", L"C:\\dados"); // a loop
    files.AddFolder(L"C:\\outro");
    EXPECT_EQ(List(L"C:\\outro"),
              (std::vector<std::wstring>{L"\\", L"a.txt", L"b\\", L"b\\volta\\", L"b\\x.txt",
                                         L"~nota.tmp"}));
}

TEST_F(ListingTest, WhatCannotBeListedOrStoredIsLeftOutAndSaysWhy) {
    // The folder b is then missing from the items altogether: it is not stored as if it were
    // empty, and x.txt inside it is never reached.
    files.FailList(L"C:\\dados\\b", errors::AccessDenied);
    // A ZIP entry keeps its name's length in 16 bits, so 70,000 characters cannot be stored.
    files.AddFile(L"C:\\dados\\" + std::wstring(70000, L'n'), "too long a name");
    files.AddFolder(L"C:\\outro");
    std::vector<std::wstring> listed = List(L"C:\\outro");
    EXPECT_EQ(listed, (std::vector<std::wstring>{
                          L"\\", L"a.txt", L"~nota.tmp",
                          L"C:\\dados\\b: could not read the folder: (5)",
                          L"C:\\dados\\" + std::wstring(70000, L'n') +
                              L": name too long for a ZIP archive (over 65,535 bytes)"}));
}

TEST_F(ListingTest, SourcesWithTheSameLastNameGetDistinctTopEntries) {
    files.AddFolder(L"D:\\Dados");
    // A file given as a source shares the numbering with the folders.
    files.AddFile(L"E:\\x\\dados", "a file");
    Options options;
    options.sources = {L"C:\\dados\\", L"D:\\Dados", L"E:\\x\\dados"};
    std::vector<Source> s = ResolveSources(options, files, Text);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].zipName, "dados");
    // Case does not make names distinct: "Dados" clashes with "dados" and gets a number, but keeps
    // its own capitals.
    EXPECT_EQ(s[1].zipName, "Dados (2)");
    EXPECT_EQ(s[2].zipName, "dados (3)");
    // The trailing backslash given in the options is gone, though the fake FullPath keeps one.
    EXPECT_EQ(s[0].path, L"\\\\?\\C:\\dados");
}

} // namespace
} // namespace archiver::fake
