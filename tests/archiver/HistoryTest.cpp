// The history file: its line for each outcome and the trim to the last runs.
#include "core/run/History.h"
#include "core/space/Calendar.h"

#include <gtest/gtest.h>

using namespace archiver;

namespace {

// Counted in seconds, so a test moves a run by plain addition: Started + 60 prints as 14:06:33.
const std::int64_t Started = SecondsFromCivil({2026, 12, 16, 14, 5, 33});

TEST(HistoryLine, OneLinePerOutcome) {
    // The outcome is not set, so this also checks that a new entry counts as "feito".
    HistoryEntry made;
    made.startedLocal = Started;
    made.archive = L"16-Dec-2026-14-05.zip";
    made.files = 2304;
    // Thousands are grouped with dots and the seconds below are rounded to one decimal with a
    // comma: 1.62 prints as 1,6.
    made.bytes = 104857600;
    made.seconds = 1.62;
    made.deleted = {L"01-Dec-2026-10-00.zip", L"02-Dec-2026-10-00.zip"};
    EXPECT_EQ(FormatHistoryLine(made),
              "2026-12-16 14:05:33 | feito | 16-Dec-2026-14-05.zip | 2.304 arquivos | "
              "104.857.600 bytes | 1,6 s | deixados de fora: 0 | alterados durante o backup: 0 | "
              "apagados para dar espa\xC3\xA7o: 01-Dec-2026-10-00.zip, 02-Dec-2026-10-00.zip\r\n");

    // These outcomes share one entry and differ only in the outcome's words, so the loop checks
    // parts of the line rather than the whole.
    struct Case {
        HistoryEntry::Outcome outcome;
        const char* text;
    } cases[] = {
        {HistoryEntry::MadeWithLeftOut, " | feito, com arquivos deixados de fora | "},
        {HistoryEntry::RefusedForSpace, " | recusado por falta de espa\xC3\xA7o | "},
        {HistoryEntry::Failed, " | falhou | "},
        {HistoryEntry::Cancelled, " | cancelado | "},
    };
    for (const Case& c : cases) {
        HistoryEntry e;
        e.outcome = c.outcome;
        e.startedLocal = Started;
        // One file, to check the singular "arquivo".
        e.files = 1;
        e.leftOut = 2;
        e.changed = 1;
        // CR and LF each become a space, hence the two spaces expected before "(erro 112)". A
        // break left in would spread one run over two lines of the history.
        e.reason = L"o disco está cheio\r\n(erro 112)";
        e.folder = L"Z:\\tmp\\destino\\";
        std::string line = FormatHistoryLine(e);
        SCOPED_TRACE(line);
        EXPECT_NE(line.find(c.text), std::string::npos);
        // The dash takes the place of the archive's name, which is empty here.
        EXPECT_NE(line.find(" | - | 1 arquivo | "), std::string::npos);
        EXPECT_NE(line.find("deixados de fora: 2 | alterados durante o backup: 1 | "
                            "apagados para dar espa\xC3\xA7o: nenhum | pasta: Z:\\tmp\\destino\\ | "
                            "motivo: o disco est\xC3\xA1 cheio  (erro 112)\r\n"),
                  std::string::npos);
        // The first line feed found is the last character, so there is no other.
        EXPECT_EQ(line.find('\n'), line.size() - 1); // the reason's line break is gone
    }
}

TEST(HistoryFile, StartsWithABomAndKeepsTheLastLines) {
    // The BOM is written with the first line and must not be repeated by the second.
    std::string file = AppendHistoryLine("", "um\r\n");
    EXPECT_EQ(file, "\xEF\xBB\xBFum\r\n");
    file = AppendHistoryLine(file, "dois\r\n");
    EXPECT_EQ(file, "\xEF\xBB\xBFum\r\ndois\r\n");
    // Lines with LF only, or a last line cut short by a crash, come back with CRLF.
    EXPECT_EQ(AppendHistoryLine("a\nb", "c\r\n"), "\xEF\xBB\xBF"
                                                  "a\r\nb\r\nc\r\n");

    std::string full;
    for (int i = 0; i < 1000; ++i)
        full = AppendHistoryLine(full, "linha " + std::to_string(i) + "\r\n");
    // The file holds "linha 0" to "linha 999", the default limit of 1000 lines. One more pushes
    // out "linha 0", and the BOM must still come first.
    std::string next = AppendHistoryLine(full, "linha 1000\r\n");
    // Twelve bytes: 3 of BOM, 7 of "linha 1" and 2 of CRLF. The comparison of the end below also
    // takes 12, as "linha 1000" has 10.
    EXPECT_EQ(next.compare(0, 12, "\xEF\xBB\xBFlinha 1\r\n"), 0);
    EXPECT_EQ(next.substr(next.size() - 12), "linha 1000\r\n");
    std::size_t lines = 0;
    for (char c : next)
        lines += c == '\n';
    EXPECT_EQ(lines, 1000u);
    // With a limit of 2, three old lines and a new one leave the last two, so several lines can go
    // at once.
    EXPECT_EQ(AppendHistoryLine("\xEF\xBB\xBF"
                                "a\r\nb\r\nc\r\n",
                                "d\r\n", 2),
              "\xEF\xBB\xBF"
              "c\r\nd\r\n");
}

} // namespace

// The unchanged run's line, and which lines say that an archive was read through: only this run's
// own words about that archive, checked, count.
TEST(HistoryFile, TheLastReadThroughOfAnArchiveIsItsNewestCheckedLine) {
    HistoryEntry kept;
    kept.outcome = HistoryEntry::Unchanged;
    kept.startedLocal = Started;
    kept.archive = L"b.zip";
    kept.files = 5;
    kept.unchanged =
        L"Nada mudou desde o backup de 16/12/2026 09:00; ele continua sendo o backup atual";
    kept.checkedNow = true;
    const std::string checked = FormatHistoryLine(kept);
    // The first 53 characters run from the 19 of the date and time to the end of "5 arquivos".
    EXPECT_EQ(checked.substr(0, 53), "2026-12-16 14:05:33 | nada mudou | b.zip | 5 arquivos");
    EXPECT_NE(checked.find("| Nada mudou desde o backup de 16/12/2026 09:00; ele continua sendo o "
                           "backup atual | lido por inteiro e conferido agora: sem erros\r\n"),
              std::string::npos);
    kept.checkedNow = false;
    // An hour before Started, printed as 13:05:33. This line only quotes an earlier check, so
    // neither that time nor its own may be returned by LastCheckOf.
    kept.lastCheckedLocal = Started - 3600;
    kept.startedLocal = Started + 60;
    const std::string notChecked = FormatHistoryLine(kept);
    EXPECT_NE(notChecked.find(" | lido por inteiro e conferido pela \xC3\xBAltima vez em "
                              "2026-12-16 13:05:33\r\n"),
              std::string::npos);

    // A real check, and newer than the one of b.zip, so taking the newest check without comparing
    // names would give the wrong time.
    HistoryEntry other = kept;
    other.checkedNow = true;
    other.archive = L"b (2).zip";
    other.startedLocal = Started + 120;
    // Names b.zip and is newer still, but making an archive is not reading it through, so alone it
    // gives 0.
    HistoryEntry made;
    made.archive = L"b.zip";
    made.startedLocal = Started + 180;

    struct Case {
        const char* name;
        std::string history;
        std::int64_t last;
    };
    // The expected value is the start of the run that checked b.zip, or 0 if none did. The words
    // inside a reason show that a field counts by its place in the line. The cut line loses 12
    // bytes, " sem erros" and CRLF, so its check is incomplete. In the last case substr(19) drops
    // the old date and time so that a later one can be put in front.
    const Case cases[] = {
        {"none", "", 0},
        {"checked, first line after the BOM", AppendHistoryLine("", checked), Started},
        {"a later run that did not check", AppendHistoryLine(checked, notChecked), Started},
        {"another archive checked later", AppendHistoryLine(checked, FormatHistoryLine(other)),
         Started},
        {"a run that made an archive of that name", FormatHistoryLine(made), 0},
        {"the words in a reason",
         "2026-12-16 15:00:00 | falhou | - | motivo: | nada mudou | b.zip "
         "| lido por inteiro e conferido agora: sem erros\r\n",
         0},
        {"a line cut by a crash", checked.substr(0, checked.size() - 12), 0},
        {"the newest of two", checked + "2026-12-20 08:00:00" + checked.substr(19),
         SecondsFromCivil({2026, 12, 20, 8, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LastCheckOf(c.history, L"b.zip"), c.last);
    }
}
