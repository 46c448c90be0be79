// Whole runs that look after the destination: room made before writing from the marked archives
// of the series, the watch while writing, the mark in the new archive's comment, the folder's
// lock, and the history line of each outcome.
#include "RunFixture.h"
#include "ZipReader.h"

#include "core/space/ArchiveMark.h"
#include "core/space/Calendar.h"
#include "core/Text.h"
#include "core/zip/ZipRecords.h"

#include <algorithm>

namespace archiver::fake {
namespace {

constexpr std::uint64_t MiB = 1 << 20;
const std::wstring Dest = L"\\\\?\\C:\\Dest\\";
const std::wstring History = Dest + HistoryFileName;
const std::wstring MachineHistory = std::wstring(L"C:\\ProgramData\\Backup\\") + HistoryFileName;

// When the fixed clock says the run starts: 2026-12-16 14:05:00 at UTC-3.
const std::int64_t RunUtc = SecondsFromCivil({2026, 12, 16, 17, 5, 0});

// A ZIP of `size` bytes (a stored file of padding, then a folder entry) whose comment is `mark`.
std::string MarkedZip(const std::string& mark, std::uint64_t size) {
    ZipLimits limits;
    ZipEntry folder;
    folder.name = "Dados/";
    folder.directory = true;
    std::string head = LocalHeader(folder, limits);
    std::string central = CentralHeader(folder, limits);
    std::string tail = EndRecords(1, 0, central.size(), limits, mark);
    std::uint64_t padding = size - head.size() - central.size() - tail.size();
    // The padding sits after the entry's header, before the central directory it points past.
    std::string bytes = head + std::string(padding, 'p');
    tail = EndRecords(1, bytes.size(), central.size(), limits, mark);
    return bytes + central + tail;
}

std::string MarkOf(std::int64_t madeUtc, std::uint64_t sourceBytes) {
    return FormatArchiveMark({madeUtc, -180, sourceBytes});
}

std::string Utf8(const std::wstring& s) {
    return ToUtf8(s);
}

class SpaceRunTest : public RunTest {
public:
    SpaceRunTest() {
        // A 10 MiB volume with a reserve of 10 %: 1 MiB.
        dest.volumeBytes = 10 * MiB;
        settings.config.reservePercent = 10;
        settings.config.reserveMinBytes = 0;
    }

    // The history's lines without the BOM.
    std::vector<std::string> HistoryLines(const std::wstring& path) {
        std::vector<std::string> lines;
        std::string text = dest.files[path];
        for (std::size_t at = 3; at < text.size();) {
            std::size_t end = text.find("\r\n", at);
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }

    RunResult RunDated() {
        return Run({L"a", L"-agDD-MMM-YYYY-HH-MM", L"C:\\Dest\\", L"C:\\dados"});
    }
};

// Five earlier archives of 1 MiB, each claiming the source as it is now, so the new archive is
// expected at 1 MiB. Their names' dates run against their marks: the marks decide.
struct Series {
    std::vector<std::wstring> names;
};

Series AddSeries(FakeDestination& dest) {
    const int daysAgo[] = {10, 9, 8, 2, 1};
    const wchar_t* names[] = {L"01-Dec-2026-10-00.zip", L"02-Dec-2026-10-00.zip",
                              L"03-Dec-2026-10-00.zip", L"14-Dec-2026-10-00.zip",
                              L"15-Dec-2026-10-00.zip"};
    Series s;
    for (int i = 0; i < 5; ++i) {
        std::wstring name = names[4 - i]; // the newest name on the oldest archive
        dest.files[Dest + name] = MarkedZip(MarkOf(RunUtc - daysAgo[i] * OneDay, 2802152), MiB);
        s.names.push_back(name);
    }
    return s;
}

TEST_F(SpaceRunTest, TheOldestMarkedArchiveGoesAndNothingElseIsTouched) {
    Series series = AddSeries(dest);
    // Named like the series but without the mark; a user's file; another series.
    dest.files[Dest + L"05-Dec-2026-10-00.zip"] = std::string(MiB, 'z');
    dest.files[Dest + L"notas.txt"] = "do usuário";
    dest.files[Dest + L"outra-04-Dec-2026-10-00.zip"] =
        MarkedZip(MarkOf(RunUtc - 20 * OneDay, 1), MiB);
    // 1.5 MiB free; 2 MiB needed (1 MiB expected, 1 MiB reserve): one deletion makes room.
    dest.room = dest.Used() + 3 * MiB / 2;
    auto before = dest.files;

    RunResult r = RunDated();
    ASSERT_EQ(r.exitCode, ExitOk) << Utf8(r.message);
    std::wstring oldest = series.names[0]; // 10 days old by its mark, 15-Dec by its name
    EXPECT_EQ(r.deleted, std::vector<std::wstring>{oldest});
    EXPECT_EQ(dest.files.count(Dest + oldest), 0u);
    for (const auto& [path, content] : before)
        if (path != Dest + oldest) {
            EXPECT_EQ(dest.files[path], content) << Utf8(path);
        }

    ReadArchive a = ReadZip(Kept(Dest + L"16-Dec-2026-14-05.zip"));
    EXPECT_EQ(a.comment.substr(0, a.comment.find("\r\n") + 2), MarkOf(RunUtc, 2802152));
    ASSERT_TRUE(r.freeKnown);
    // Asked once the archive was named, before its history line.
    EXPECT_EQ(r.freeAfter, dest.room - dest.Used() + dest.files[History].size());
    std::vector<std::wstring> err = StderrLines(r, false);
    EXPECT_NE(std::find(err.begin(), err.end(), L"deleted to make room: " + oldest), err.end());
    EXPECT_EQ(DeletedText(r),
              L"Backups antigos apagados para dar espaço (os mais antigos desta série):\r\n  " +
                  oldest + L"\r\n");
    std::vector<std::string> lines = HistoryLines(History);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" | feito | 16-Dec-2026-14-05.zip | "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("apagados para dar espa\xC3\xA7o: " + Utf8(oldest)), std::string::npos);
}

TEST_F(SpaceRunTest, AnArchiveThatCannotBeDeletedOrWasReplacedIsPassedOverForTheNext) {
    for (bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "cannot be deleted");
        dest.files.clear();
        Series series = AddSeries(dest);
        dest.room = dest.Used() + 3 * MiB / 2;
        const std::wstring oldest = Dest + series.names[0];
        // Another archive of ours, of the same size, made later than the one found.
        std::string other = MarkedZip(MarkOf(RunUtc - 3 * OneDay, 2802152), MiB);
        if (replaced)
            dest.replacedBeforeDeleting[oldest] = other;
        else
            dest.undeletable.insert(oldest);
        RunResult r = RunDated();
        ASSERT_EQ(r.exitCode, ExitOk) << Utf8(r.message);
        EXPECT_EQ(r.deleted, std::vector<std::wstring>{series.names[1]});
        EXPECT_EQ(dest.files.count(oldest), 1u);
        dest.undeletable.clear();
        dest.replacedBeforeDeleting.clear();
    }
}

// Each refusal before writing: exit 4, its reason, nothing deleted, nothing written.
TEST_F(SpaceRunTest, ARefusedRunDeletesAndWritesNothing) {
    struct Case {
        const char* what;
        void (*arrange)(SpaceRunTest&);
        const wchar_t* reason;
        bool refusedForSpace;
        const char* historyOutcome;
    };
    const Case cases[] = {
        {"deletion switched off",
         [](SpaceRunTest& t) {
             t.settings.config.deleteOldBackups = false;
             t.dest.room = t.dest.Used() + 3 * MiB / 2;
         },
         L"; deleting old backups is switched off in the archiver's settings", true,
         " | recusado por falta de espa\xC3\xA7o | "},
        {"no room even after deleting",
         [](SpaceRunTest& t) {
             // 4 MiB needed with a 3 MiB reserve; 0.5 MiB free, and 2 MiB may go.
             t.settings.config.reservePercent = 30;
             t.dest.room = t.dest.Used() + MiB / 2;
         },
         L"; deleting every old backup that may go would free only 2.0 MB, so none was deleted",
         true, " | recusado por falta de espa\xC3\xA7o | "},
        {"larger than FAT32 holds",
         [](SpaceRunTest& t) {
             t.dest.fileSystem = L"FAT32";
             // A file listed at 5 GiB, and a newest archive that stored its source as it was.
             t.files.InfoOf(L"C:\\dados\\sub\\ruido.bin").size = 5ull << 30;
             t.dest.files[Dest + L"16-Dec-2026-10-00.zip"] =
                 MarkedZip(MarkOf(RunUtc - 3600, MiB), MiB);
         },
         L"is expected to reach 4 GB or more, and the destination is FAT32", false, " | falhou | "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dest.files.clear();
        dest.fileSystem = L"NTFS";
        dest.room = ~0ull;
        settings.config = {};
        settings.config.reservePercent = 10;
        settings.config.reserveMinBytes = 0;
        AddSeries(dest);
        c.arrange(*this);
        auto before = dest.files;
        RunResult r = RunDated();
        EXPECT_EQ(r.exitCode, ExitWriteFailed);
        EXPECT_EQ(r.refusedForSpace, c.refusedForSpace);
        EXPECT_NE(r.message.find(c.reason), std::wstring::npos) << Utf8(r.message);
        EXPECT_TRUE(r.deleted.empty());
        std::vector<std::string> lines = HistoryLines(History);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.historyOutcome), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(" | motivo: " + Utf8(r.shown)), std::string::npos) << lines[0];
        dest.files.erase(History);
        EXPECT_EQ(dest.files, before);
    }
}

TEST_F(SpaceRunTest, TheWatchStopsTheWriteToKeepTheReserveAndLeavesNothing) {
    // An earlier archive claiming 100 MB of source makes the estimate tiny: the plan lets the
    // run start, and the watch must stop it.
    std::string earlier = MarkedZip(MarkOf(RunUtc - OneDay, 100 * 1000 * 1000), 64 * 1024);
    dest.files[Dest + L"15-Dec-2026-10-00.zip"] = earlier;
    settings.config.reservePercent = 0;
    settings.config.reserveMinBytes = MiB;
    dest.room = dest.Used() + MiB + 300 * 1024;
    RunResult r = RunDated();
    EXPECT_EQ(r.exitCode, ExitWriteFailed);
    EXPECT_EQ(r.message.rfind(L"stopped writing the archive in \"C:\\Dest\\\" to keep the reserve "
                              L"of 1.0 MB free",
                              0),
              0u)
        << Utf8(r.message);
    EXPECT_GT(dest.freeQueries, 0);
    EXPECT_TRUE(r.deleted.empty());
    dest.files.erase(History);
    EXPECT_EQ(dest.files,
              (std::map<std::wstring, std::string>{{Dest + L"15-Dec-2026-10-00.zip", earlier}}));
}

TEST_F(SpaceRunTest, TheFolderIsLockedForTheRunAndAWaitCanBeCancelled) {
    // Held by another run, which ends at once: this one waits, then runs, then lets go.
    dest.heldElsewhere = true;
    RunResult made = RunDated();
    EXPECT_EQ(made.exitCode, ExitOk) << Utf8(made.message);
    EXPECT_TRUE(dest.lockedFolder.empty());
    EXPECT_FALSE(progress.waiting);

    // Cancelled while waiting: nothing written, and the history says so.
    dest.files.clear();
    progress.cancel = true;
    RunResult cancelled = RunDated();
    EXPECT_EQ(cancelled.exitCode, ExitCancelled);
    EXPECT_TRUE(NothingButHistory());
    std::vector<std::string> lines = HistoryLines(History);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" | cancelado | - | "), std::string::npos) << lines[0];

    // A folder where the lock cannot be made is one the archive cannot be made in.
    progress.cancel = false;
    dest.heldElsewhere = false;
    dest.lockError = errors::AccessDenied;
    RunResult refused = RunDated();
    EXPECT_EQ(refused.exitCode, ExitWriteFailed);
    EXPECT_EQ(refused.message, L"could not create the archive in \"C:\\Dest\\\": Erro 5 (5)");
}

// The outcome of each run, as the history file's line gives it, and where the line goes.
TEST_F(SpaceRunTest, EachOutcomeLeavesItsLineInTheHistory) {
    struct Case {
        const char* what;
        std::vector<std::wstring> args;
        void (*arrange)(SpaceRunTest&);
        std::wstring history; // the file the line goes to
        const char* fields;   // what the line holds after its date
    };
    const Case cases[] = {
        {"made",
         {L"a", L"C:\\Dest\\b", L"C:\\dados"},
         nullptr,
         History,
         " | feito | b.zip | 4 arquivos | 2.802.152 bytes | "},
        {"with files left out",
         {L"a", L"C:\\Dest\\b", L"C:\\dados"},
         [](SpaceRunTest& t) { t.files.FailOpen(L"C:\\dados\\a.txt", errors::SharingViolation); },
         History,
         " | feito, com arquivos deixados de fora | b.zip | 3 arquivos | "},
        {"failed", {L"a", L"C:\\Dest\\b", L"C:\\nada"}, nullptr, History, " | falhou | - | "},
        {"the destination refuses the history",
         {L"a", L"C:\\Dest\\b", L"C:\\dados"},
         [](SpaceRunTest& t) { t.dest.historyRefused.insert(History); },
         MachineHistory,
         " | feito | b.zip | "},
        {"the destination is missing",
         {L"a", L"C:\\Sem pasta\\b", L"C:\\dados"},
         nullptr,
         MachineHistory,
         " | falhou | - | "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dest.files.clear();
        dest.historyRefused.clear();
        files = FakeFileSystem();
        files.AddFolder(L"C:\\Dest");
        files.AddFolder(L"C:\\dados");
        files.AddFolder(L"C:\\dados\\sub");
        files.AddFile(L"C:\\dados\\a.txt", Text(5000));
        files.AddFile(L"C:\\dados\\b.txt", Text(2802152 - 15000));
        files.AddFile(L"C:\\dados\\sub\\c.bin", Noise(5000, 4));
        files.AddFile(L"C:\\dados\\sub\\d.bin", Noise(5000, 5));
        if (c.arrange)
            c.arrange(*this);
        RunResult r = Run(c.args);
        std::vector<std::string> lines = HistoryLines(c.history);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].substr(0, 19), "2026-12-16 14:05:00");
        EXPECT_NE(lines[0].find(c.fields), std::string::npos) << lines[0];
        EXPECT_EQ(r.historyPath, c.history == History
                                     ? L"C:\\Dest\\" + std::wstring(HistoryFileName)
                                     : MachineHistory);
        EXPECT_EQ(r.historyElsewhere, c.history == MachineHistory);
        bool namesFolder = lines[0].find(" | pasta: ") != std::string::npos;
        EXPECT_EQ(namesFolder, c.history == MachineHistory);
        if (c.history == MachineHistory && !r.Made()) {
            EXPECT_NE(FailureBoxText(r).find(L"ele foi anotado em \"" + MachineHistory + L"\"."),
                      std::wstring::npos);
        }
    }
}

TEST_F(SpaceRunTest, NeitherTheLockNorTheFoldersHistoryGoesIntoAnArchive) {
    // The archive is made in the source folder itself, which holds its history; a lock of another
    // run sits below it; a history file elsewhere in the source is the user's and is kept.
    // (The fake lists names in lower case; the file system's comparison ignores case.)
    files.AddFile(L"C:\\dados\\histórico de backups.txt", "\xEF\xBB\xBF"
                                                          "linha\r\n");
    files.AddFile(std::wstring(L"C:\\dados\\sub\\") + FolderLockName, "");
    files.AddFile(L"C:\\dados\\sub\\histórico de backups.txt", "do usuário");
    RunResult r = Run({L"a", L"C:\\dados\\b", L"C:\\dados"});
    ASSERT_EQ(r.exitCode, ExitOk) << Utf8(r.message);
    ReadArchive a = ReadZip(Kept(L"\\\\?\\C:\\dados\\b.zip"));
    EXPECT_EQ(a.entries.count("dados/hist\xC3\xB3rico de backups.txt"), 0u);
    EXPECT_EQ(a.entries.count("dados/sub/" + Utf8(FolderLockName)), 0u);
    EXPECT_EQ(a.entries.count("dados/sub/hist\xC3\xB3rico de backups.txt"), 1u);
}

} // namespace
} // namespace archiver::fake
