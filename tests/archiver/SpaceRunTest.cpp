// Whole runs that look after the destination: room made before writing from the marked archives
// of the series, the watch while writing, the mark in the new archive's comment, the folder's
// lock, and the history line of each outcome.
#include "RunFixture.h"
#include "ZipReader.h"

#include "core/ArchiveMark.h"
#include "core/Calendar.h"
#include "core/Text.h"
#include "core/ZipRecords.h"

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

    RunResult RunDated() { return Run({L"a", L"-agDD-MMM-YYYY-HH-MM", L"C:\\Dest\\", L"C:\\dados"}); }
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
    dest.files[Dest + L"outra-04-Dec-2026-10-00.zip"] = MarkedZip(MarkOf(RunUtc - 20 * OneDay, 1), MiB);
    // 1.5 MiB free; 2 MiB needed (1 MiB expected, 1 MiB reserve): one deletion makes room.
    dest.room = dest.Used() + 3 * MiB / 2;
    auto before = dest.files;

    RunResult r = RunDated();
    ASSERT_EQ(r.exitCode, ExitOk) << Utf8(r.message);
    std::wstring oldest = series.names[0]; // 10 days old by its mark, 15-Dec by its name
    EXPECT_EQ(r.deleted, std::vector<std::wstring>{oldest});
    EXPECT_EQ(dest.files.count(Dest + oldest), 0u);
    for (const auto& [path, content] : before)
        if (path != Dest + oldest)
            EXPECT_EQ(dest.files[path], content) << Utf8(path);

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

TEST_F(SpaceRunTest, AnArchiveThatCannotBeDeletedIsPassedOverForTheNext) {
    Series series = AddSeries(dest);
    dest.room = dest.Used() + 3 * MiB / 2;
    dest.undeletable.insert(Dest + series.names[0]);
    RunResult r = RunDated();
    ASSERT_EQ(r.exitCode, ExitOk) << Utf8(r.message);
    EXPECT_EQ(r.deleted, std::vector<std::wstring>{series.names[1]});
    EXPECT_EQ(dest.files.count(Dest + series.names[0]), 1u);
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
         [](SpaceRunTest& t) { t.dest.room = t.dest.Used() + MiB / 2; },
         L"; deleting every old backup that may go would free only 2.0 MB, so none was deleted",
         true, " | recusado por falta de espa\xC3\xA7o | "},
        {"larger than FAT32 holds",
         [](SpaceRunTest& t) {
             t.dest.fileSystem = L"FAT32";
             // The newest claims one source byte: the estimate scales to terabytes.
             t.dest.files[Dest + L"16-Dec-2026-10-00.zip"] =
                 MarkedZip(MarkOf(RunUtc - 3600, 1), MiB);
         },
         L"is expected to reach 4 GB or more, and the destination is FAT32", false,
         " | falhou | "},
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

} // namespace
} // namespace archiver::fake
