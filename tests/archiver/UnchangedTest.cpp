// Runs that find the source as the series' newest archive holds it: nothing written, nothing
// deleted, said everywhere; each kind of change alone still makes an archive; the kept archive read
// through when its check is due, and a damaged one replaced by an archive that takes nothing.
#include "RunFixture.h"
#include "ZipReader.h"

#include "core/Text.h"

#include <atomic>
#include <functional>
#include <map>

namespace archiver::fake::kept {
namespace {

const std::wstring Dest = L"\\\\?\\C:\\Dest\\";
constexpr std::int64_t Minute = 60ll * 10000000, Day = 1440 * Minute;

class UnchangedTest : public RunTest {
public:
    // One run into the series "b", `after` the one before.
    RunResult Backup(std::int64_t after = 10 * Minute) {
        clock.utcNow += after;
        files.opens.clear();
        return Run({L"a", L"C:\\Dest\\b", L"C:\\dados"});
    }

    // The destination's files but the history, as they are now.
    std::map<std::wstring, std::string> Archives() const {
        std::map<std::wstring, std::string> kept = dest.files;
        kept.erase(Dest + HistoryFileName);
        return kept;
    }

    std::string History() const { return dest.files.at(Dest + HistoryFileName); }
    std::string LastHistoryLine() const {
        std::string h = History();
        return h.substr(h.rfind('\n', h.size() - 2) + 1);
    }

    // Whether the run read the archive at `path` from its first entry (a read through: its end
    // and central directory are read by every run that looks at it).
    bool ReadThrough(const std::function<RunResult()>& run, const std::wstring& path,
                     RunResult& result) {
        // The test reads on several threads.
        std::atomic<bool> fromStart{false};
        dest.archiveRead = [&](const std::wstring& p, std::uint64_t offset) {
            if (p == L"\\\\?\\" + path && offset == 0)
                fromStart = true;
        };
        result = run();
        dest.archiveRead = nullptr;
        return fromStart;
    }
};

struct Fresh : UnchangedTest {
    void TestBody() override {}
};

TEST_F(UnchangedTest, AnUnchangedSourceGetsNoArchiveAndEverythingSaysWhichOneStands) {
    RunResult first = Backup();
    ASSERT_EQ(first.exitCode, ExitOk);
    const auto before = Archives();
    RunResult r = Backup();
    EXPECT_EQ(r.exitCode, ExitOk);
    EXPECT_TRUE(r.unchanged);
    EXPECT_FALSE(r.checkedNow); // made ten minutes ago, and tested then
    EXPECT_EQ(r.archivePath, first.archivePath);
    EXPECT_EQ(Archives(), before);
    EXPECT_TRUE(files.opens.empty());
    EXPECT_EQ(r.files, first.files);
    EXPECT_EQ(r.bytesIn, first.bytesIn);

    // The fixture's clock: the first run began at 14:15 local time.
    const std::wstring said =
        L"Nada mudou desde o backup de 16/12/2026 14:15; ele continua sendo o backup atual";
    EXPECT_EQ(UnchangedText(r), said);
    EXPECT_EQ(OutcomeSummary(r), said + L" (lido por inteiro e conferido em 16/12/2026 14:15).");
    EXPECT_EQ(OutcomeLabel(r), shown::Current);
    EXPECT_EQ(OutcomeCaption(r), L"Nada mudou desde o último backup");
    std::vector<std::wstring> lines = StderrLines(r, true);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], L"nothing changed since the backup of 2026-12-16 14:15, which stays the "
                        L"current backup: C:\\Dest\\b.zip");
    EXPECT_EQ(lines[1],
              L"the current backup was last read through and checked on 2026-12-16 14:15");
    for (const std::wstring& line : lines)
        EXPECT_EQ(line.find(L"archive created"), std::wstring::npos);
    std::string line = LastHistoryLine();
    EXPECT_EQ(line.compare(0, 43, "2026-12-16 14:25:00 | nada mudou | b.zip | "), 0) << line;
    EXPECT_NE(line.find(ToUtf8(said) + " | lido por inteiro e conferido pela \xC3\xBAltima vez em "
                                       "2026-12-16 14:15:00\r\n"),
              std::string::npos)
        << line;
}

// The room a new archive would need is not made: an unchanged run deletes no old backup.
TEST_F(UnchangedTest, NoOldBackupIsDeletedForAnArchiveThatIsNotWritten) {
    settings.config.reservePercent = 0;
    settings.config.reserveMinBytes = 0;
    settings.config.keepNewest = 1;
    for (int i = 0; i < 3; ++i) {
        files.AddFolder(L"C:\\dados\\nova " + std::to_wstring(i));
        ASSERT_EQ(Backup(Day).exitCode, ExitOk);
    }
    const auto before = Archives();
    ASSERT_EQ(before.size(), 3u);
    dest.room = dest.Used() + 1000; // a fourth archive fits only once older ones go
    RunResult r = Backup();
    EXPECT_TRUE(r.unchanged);
    EXPECT_TRUE(r.deleted.empty());
    EXPECT_EQ(Archives(), before);
    // The same folder with a change does make room.
    files.AddFolder(L"C:\\dados\\nova 3");
    RunResult changed = Backup();
    EXPECT_EQ(changed.exitCode, ExitOk) << ToUtf8(changed.message);
    EXPECT_FALSE(changed.deleted.empty());
}

// Each kind of change alone, made between two runs, gets the second run an archive of its own
// that holds the source as it is now.
TEST_F(UnchangedTest, EachKindOfChangeAloneMakesAnArchive) {
    const std::wstring A = L"C:\\dados\\a.txt";
    struct Case {
        const char* name;
        std::function<void(Fresh&)> beforeFirst, between;
    };
    const Case cases[] = {
        {"a file rewritten", nullptr,
         [&](Fresh& t) {
             t.files.ContentOf(A)[0] = '#';
             t.files.InfoOf(A).modified += Minute;
             t.files.InfoOf(A).changeTime += Minute;
         }},
        {"a new file", nullptr, [](Fresh& t) { t.files.AddFile(L"C:\\dados\\novo.txt", "novo"); }},
        {"a file deleted", nullptr, [](Fresh& t) { t.files.Remove(L"C:\\dados\\vazio.txt"); }},
        {"a file's attribute", nullptr,
         [&](Fresh& t) { t.files.InfoOf(A).attributes |= attributes::Hidden; }},
        {"a folder's attribute", nullptr,
         [](Fresh& t) { t.files.InfoOf(L"C:\\dados\\sub").attributes |= attributes::Hidden; }},
        {"an empty folder added", nullptr,
         [](Fresh& t) { t.files.AddFolder(L"C:\\dados\\outra"); }},
        {"an empty folder removed", nullptr, [](Fresh& t) { t.files.Remove(L"C:\\dados\\vazia"); }},
        {"a folder newly left out (cannot be listed)", nullptr,
         [](Fresh& t) { t.files.FailList(L"C:\\dados\\sub", errors::AccessDenied); }},
        {"a file newly readable", [&](Fresh& t) { t.files.FailOpen(A, errors::SharingViolation); },
         [&](Fresh& t) { t.files.FailOpen(A, 0); }},
        {"a file left out before, now gone",
         [&](Fresh& t) { t.files.FailOpen(A, errors::SharingViolation); },
         [&](Fresh& t) { t.files.Remove(A); }},
        {"nothing, on a source without file IDs or change times (FAT, exFAT)",
         [](Fresh& t) {
             for (const wchar_t* f :
                  {L"a.txt", L"vazio.txt", L"sub\\ruido.bin", L"sub\\grande.dat"})
                 t.files.InfoOf(L"C:\\dados\\" + std::wstring(f)).fileId = 0;
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh t;
        if (c.beforeFirst)
            c.beforeFirst(t);
        RunResult first = t.Backup();
        ASSERT_TRUE(first.Made());
        if (c.between)
            c.between(t);
        RunResult r = t.Backup();
        EXPECT_TRUE(r.Made()) << ToUtf8(r.message);
        EXPECT_FALSE(r.unchanged);
        ASSERT_NE(r.archivePath, first.archivePath);
        EXPECT_TRUE(t.dest.files.count(L"\\\\?\\" + r.archivePath));
    }
}

// A file left out of the kept archive because it could not be opened, and that still cannot be,
// is no change: the run keeps the archive and names the file as left out.
TEST_F(UnchangedTest, AFileThatStillCannotBeOpenedIsNoChange) {
    const std::wstring A = L"C:\\dados\\a.txt";
    files.FailOpen(A, errors::SharingViolation);
    RunResult first = Backup();
    ASSERT_EQ(first.exitCode, ExitPartial);
    const auto before = Archives();
    RunResult r = Backup();
    EXPECT_TRUE(r.unchanged);
    EXPECT_EQ(r.exitCode, ExitPartial);
    EXPECT_EQ(Archives(), before);
    ASSERT_EQ(r.leftOut.size(), 1u);
    EXPECT_EQ(r.leftOut[0].path, L"C:\\dados\\a.txt");
    EXPECT_EQ(files.opens[L"c:\\dados\\a.txt"], 1); // tried once more, and only that file
    EXPECT_EQ(files.opens.size(), 1u);
    // The same error reported otherwise is another reason, so another archive.
    files.FailOpen(A, errors::AccessDenied);
    EXPECT_FALSE(Backup().unchanged);
}

// The kept archive is read through when its last read-through, its own test when it was made or
// an unchanged run's check, is ConferirACadaDias days old; every run with the setting at 0.
TEST_F(UnchangedTest, TheKeptArchiveIsReadThroughWhenItsCheckIsDue) {
    RunResult first = Backup();
    const std::wstring kept = first.archivePath;
    struct Step {
        const char* name;
        std::int64_t after; // since the step before
        int checkDays;
        bool due;
    };
    const Step steps[] = {
        {"made six days ago", 6 * Day, 7, false},
        {"made seven days ago", Day, 7, true},
        {"checked three days ago", 3 * Day, 7, false},
        {"checked ten minutes after its last check, the setting at 0", 10 * Minute, 0, true},
        {"checked a minute ago, the setting at 1", Minute, 1, false},
        {"the clock set back before the last check", -Day, 7, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        settings.config.checkDays = s.checkDays;
        RunResult r;
        EXPECT_EQ(ReadThrough([&] { return Backup(s.after); }, kept, r), s.due);
        EXPECT_TRUE(r.unchanged);
        EXPECT_EQ(r.checkedNow, s.due);
        EXPECT_EQ(r.archivePath, kept);
        EXPECT_EQ(LastHistoryLine().find("lido por inteiro e conferido agora: sem erros") !=
                      std::string::npos,
                  s.due);
    }
    // The history lost: its own test, long ago, is the last read-through known.
    dest.files.erase(Dest + HistoryFileName);
    settings.config.checkDays = 7;
    RunResult r;
    EXPECT_TRUE(ReadThrough([&] { return Backup(Minute); }, kept, r));
    EXPECT_TRUE(r.checkedNow);
    std::vector<std::wstring> lines = StderrLines(r, false);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        L"the current backup was read through and checked: " + kept),
              lines.end());
}

// A damaged entry found by the read-through: the archive is named, a new one is made from the
// source with nothing taken from the damaged one, and the damaged one is left as it was.
TEST_F(UnchangedTest, ADamagedEntryFoundByTheCheckGetsANewArchiveThatTakesNothing) {
    RunResult first = Backup();
    std::string& zip = dest.files.at(L"\\\\?\\" + first.archivePath);
    // The first "dados/a.txt" is its local header's name; its data follows the extra fields.
    const std::size_t name = zip.find("dados/a.txt");
    ASSERT_NE(name, std::string::npos);
    ASSERT_EQ(zip.compare(name - 30, 4, "PK\x03\x04", 4), 0);
    zip[name + 11 + Le(zip, name - 2, 2) + 20] ^= 0x01;
    const std::string damaged = zip;
    settings.config.checkDays = 0;
    RunResult r = Backup();
    EXPECT_EQ(r.exitCode, ExitOk) << ToUtf8(r.message);
    EXPECT_FALSE(r.unchanged);
    EXPECT_EQ(r.damagedArchive, first.archivePath);
    EXPECT_EQ(r.reusedFiles, 0u);
    for (const wchar_t* f : {L"a.txt", L"vazio.txt", L"sub\\ruido.bin", L"sub\\grande.dat"})
        EXPECT_EQ(files.opens[L"c:\\dados\\" + std::wstring(f)], 1) << ToUtf8(f);
    ASSERT_NE(r.archivePath, first.archivePath);
    ReadArchive made = ReadZip(dest.files.at(L"\\\\?\\" + r.archivePath));
    EXPECT_EQ(made.entries["dados/a.txt"].data, files.ContentOf(L"C:\\dados\\a.txt"));
    EXPECT_EQ(made.entries["dados/sub/grande.dat"].data,
              files.ContentOf(L"C:\\dados\\sub\\grande.dat"));
    EXPECT_EQ(dest.files.at(L"\\\\?\\" + first.archivePath), damaged);
    std::vector<std::wstring> lines = StderrLines(r, true);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        L"the earlier archive is damaged: " + first.archivePath +
                            L" (4 of its entries compressed again from the source)"),
              lines.end());
    EXPECT_NE(LastHistoryLine().find("| feito | b (2).zip |"), std::string::npos);
    EXPECT_NE(LastHistoryLine().find("backup anterior danificado: b.zip"), std::string::npos);
    // The new archive is the current backup: the next run keeps it.
    RunResult next = Backup();
    EXPECT_TRUE(next.unchanged);
    EXPECT_EQ(next.archivePath, r.archivePath);
}

} // namespace
} // namespace archiver::fake::kept
