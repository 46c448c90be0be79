/*
 * Checks how an archive gets its file name and how such a name is recognised later. A date format
 * and a time give the date text, which is joined to the user's path argument to give a folder and
 * a stem; the stem and an attempt number then give the .zip name. The last test goes the other way
 * and asks whether a name found in a folder fits a prefix and a format. The tests share no
 * changing state.
 */
#include "core/ArchiveName.h"

#include <gtest/gtest.h>

using namespace archiver;

namespace {

// The parts all differ, so a swapped pair shows up in the text, and the one-digit minute shows the
// padding to 05.
const LocalTime Dec16{2026, 12, 16, 14, 5, 33};

TEST(FormatDate, ExpandsTokensAndCopiesTheRest) {
    // In MM_HHMM the first MM comes before any hour and gives 12, while the second follows HH and
    // gives 05. In MMMM the first three letters give Dec and the lone M left over is copied.
    struct Case {
        const wchar_t* format;
        LocalTime time;
        const wchar_t* expected;
    } cases[] = {
        {L"DD-MMM-YYYY-HH-MM", Dec16, L"16-Dec-2026-14-05"},
        {L"DD-MMM-YYYY-HH-MM", {2027, 1, 3, 9, 7, 0}, L"03-Jan-2027-09-07"},
        // MM is the month until an hour has been written, the minutes after it.
        {L"YYYY-MM-DD", Dec16, L"2026-12-16"},
        {L"MM_HHMM", Dec16, L"12_1405"},
        {L"HH-MM-MM", Dec16, L"14-05-05"},
        // Longest token first; unknown letters and other characters stay as they are.
        {L"MMMM", Dec16, L"DecM"},
        {L"backup YYY yy (x)", Dec16, L"backup YYY yy (x)"},
        {L"", Dec16, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDate(c.format, c.time), c.expected) << "format: " << c.format;
}

TEST(FormatDate, NamesEveryMonthInEnglish) {
    const wchar_t* names[] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                              L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
    // Months count from 1 and the array from 0, hence m - 1.
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(FormatDate(L"MMM", {2026, m, 1, 0, 0, 0}), names[m - 1]);
}

TEST(ArchiveTarget, SplitsFolderAndAppendsTheDate) {
    // The argument is cut after its last backslash, slash or colon, and that character stays with
    // the folder. D:name therefore gives D: and not D:\, which on Windows would be a different
    // place.
    struct Case {
        const wchar_t* arg;
        const wchar_t* folder;
        const wchar_t* stem;
    } cases[] = {
        {L"C:\\My Backups\\", L"C:\\My Backups\\", L"16-Dec-2026-14-05"},
        {L"Z:/tmp/out/", L"Z:/tmp/out/", L"16-Dec-2026-14-05"},
        {L"C:\\Backup\\set-", L"C:\\Backup\\", L"set-16-Dec-2026-14-05"},
        {L"name_", L"", L"name_16-Dec-2026-14-05"},
        {L"D:name", L"D:", L"name16-Dec-2026-14-05"},
    };
    for (const Case& c : cases) {
        ArchiveTarget t;
        std::wstring error;
        ASSERT_TRUE(ResolveArchiveTarget(c.arg, L"16-Dec-2026-14-05", t, error)) << c.arg;
        EXPECT_EQ(t.folder, c.folder) << c.arg;
        EXPECT_EQ(t.stem, c.stem) << c.arg;
    }
}

TEST(ArchiveTarget, RejectsNamesThatCannotBeFiles) {
    // A colon is accepted as part of the drive in the argument but not in the date text, where it
    // would end up in the file name.
    struct Case {
        const wchar_t* arg;
        const wchar_t* date;
    } cases[] = {
        {L"C:\\Backup\\", L""},          // a folder and no date: nothing to call the file
        {L"C:\\Backup\\", L"14:05"},     // from -agHH:MM
        {L"C:\\Backup\\x", L"a?b"},      // wildcard
        {L"C:\\Backup\\x", L"a\"b"},     // quote
        {L"C:\\Backup\\x\x01", L"2026"}, // control character
    };
    for (const Case& c : cases) {
        ArchiveTarget t;
        std::wstring error;
        EXPECT_FALSE(ResolveArchiveTarget(c.arg, c.date, t, error)) << c.arg << " + " << c.date;
        // A refusal must also give a reason in the error text.
        EXPECT_FALSE(error.empty());
    }
}

TEST(ArchiveTarget, NumbersLaterAttempts) {
    // The first attempt has no number; from the second on, it goes between the stem and the
    // extension.
    EXPECT_EQ(NumberedArchiveName(L"16-Dec-2026-14-05", 1), L"16-Dec-2026-14-05.zip");
    EXPECT_EQ(NumberedArchiveName(L"16-Dec-2026-14-05", 2), L"16-Dec-2026-14-05 (2).zip");
    EXPECT_EQ(NumberedArchiveName(L"x", 12), L"x (12).zip");
}

TEST(ArchiveTarget, KnowsTheNamesItGivesItsArchives) {
    // A name is matched by the shape of the format, not by one date, so 03-Jan-2027-09-07 fits
    // too. Dez is no English month, 14-5 lacks the padding zero, and a number counts only as
    // digits inside closed brackets after a space. With an empty format the prefix alone is the
    // stem.
    struct Case {
        const wchar_t* name;
        const wchar_t* prefix;
        const wchar_t* format;
        bool own;
    } cases[] = {
        {L"16-Dec-2026-14-05.zip", L"", L"DD-MMM-YYYY-HH-MM", true},
        {L"03-Jan-2027-09-07 (2).zip", L"", L"DD-MMM-YYYY-HH-MM", true},
        {L"16-Dec-2026-14-05.ZIP", L"", L"DD-MMM-YYYY-HH-MM", true},
        {L"dados16-Dec-2026-14-05.zip", L"dados", L"DD-MMM-YYYY-HH-MM", true},
        {L"copia.zip", L"copia", L"", true},
        {L"copia (12).zip", L"copia", L"", true},
        // Anything else in the folder is the user's own.
        {L"16-Dez-2026-14-05.zip", L"", L"DD-MMM-YYYY-HH-MM", false},
        {L"16-Dec-2026-14-5.zip", L"", L"DD-MMM-YYYY-HH-MM", false},
        {L"16-Dec-2026-14-05.zip.txt", L"", L"DD-MMM-YYYY-HH-MM", false},
        {L"16-Dec-2026-14-05 ().zip", L"", L"DD-MMM-YYYY-HH-MM", false},
        {L"16-Dec-2026-14-05 (2.zip", L"", L"DD-MMM-YYYY-HH-MM", false},
        {L"fotos.zip", L"", L"DD-MMM-YYYY-HH-MM", false},
        {L"16-Dec-2026-14-05.zip", L"dados", L"DD-MMM-YYYY-HH-MM", false},
        {L"copia2.zip", L"copia", L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsArchiveNameFor(c.name, c.prefix, c.format), c.own) << "name: " << c.name;
}

} // namespace
