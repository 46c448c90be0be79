// The backup run's decisions, texts and command line, against fakes.
#include <gtest/gtest.h>

#include "ArgvRules.h"
#include "backup/Backup.h"
#include "fakes/Fakes.h"

using platform::DialogKind;
using testing_argv::SplitArguments;

namespace {

// `destBox` is the text as typed, before the test adds the closing backslash, while `sourceBox`
// goes in unchanged. In the row with `C:\\Tab\there` the `\t` is a real tab, which splits
// arguments just as a space does and so forces the quotes.
struct ParameterCase {
    const wchar_t* destBox;
    const wchar_t* sourceBox;
    const wchar_t* expected;
};

// Folders without blanks keep the plain layout; others are quoted so the archiver sees one
// argument each, whatever the backslashes next to the quotes.
const ParameterCase kParameterCases[] = {
    {L"C:\\Backup", L"D:\\Dados", L" a -agDD-MMM-YYYY-HH-MM C:\\Backup\\  D:\\Dados"},
    {L"C:\\Backup\\", L"D:\\Dados\\", L" a -agDD-MMM-YYYY-HH-MM C:\\Backup\\\\  D:\\Dados\\"},
    {L"C:\\My Backups", L"D:\\Dados", L" a -agDD-MMM-YYYY-HH-MM \"C:\\My Backups\\\\\"  D:\\Dados"},
    {L"C:\\Backup", L"D:\\Meus Dados\\",
     L" a -agDD-MMM-YYYY-HH-MM C:\\Backup\\  \"D:\\Meus Dados\\\\\""},
    {L"C:\\Tab\there", L"D:\\x", L" a -agDD-MMM-YYYY-HH-MM \"C:\\Tab\there\\\\\"  D:\\x"},
    {L"C:\\a \\\\", L"D:\\b \"q\"",
     L" a -agDD-MMM-YYYY-HH-MM \"C:\\a \\\\\\\\\\\\\"  \"D:\\b \\\"q\\\"\""},
    {L"C:\\Relat\u00f3rio", L"D:\\A\u00e7\u00e3o",
     L" a -agDD-MMM-YYYY-HH-MM C:\\Relat\u00f3rio\\  D:\\A\u00e7\u00e3o"},
};

// Checks each text twice: letter by letter, then by splitting it again under the Windows rules, so
// the expected quoting is itself shown to give back the original folders. For example `C:\a \\`
// gains a backslash and ends in three; inside quotes they are doubled to six, and the splitter
// halves them to three again before the closing quote.
TEST(ParameterText, LayoutAndQuotingYieldFourArguments) {
    for (const auto& c : kParameterCases) {
        SCOPED_TRACE(testing::Message()
                     << "dest=" << testing::PrintToString(std::wstring(c.destBox)));
        // The backslash is added even where the box already ends in one, so `C:\Backup\` becomes
        // `C:\Backup\\`. `backup::Run` returns its destination in the same form, as the tests
        // further down expect.
        const std::wstring destino = std::wstring(c.destBox) + L"\\";
        const std::wstring text = backup::ParameterText(destino, c.sourceBox);
        EXPECT_EQ(text, c.expected);
        const auto args = SplitArguments(text);
        // An ASSERT, because the lines after it index the list up to 3.
        ASSERT_EQ(args.size(), 4u);
        EXPECT_EQ(args[0], L"a");
        EXPECT_EQ(args[1], L"-agDD-MMM-YYYY-HH-MM");
        EXPECT_EQ(args[2], destino);
        EXPECT_EQ(args[3], c.sourceBox);
    }
}

// GoogleTest builds a new fixture for each test, so the log and the recorded calls start afresh
// there, but they add up across the rows of a loop inside one test. The label writes to the
// platform's own log, which lets a test compare the order of dialogs and label changes; `fake`
// must therefore be declared before `status`.
class BackupRun : public testing::Test {
protected:
    fakes::Platform fake;
    fakes::Label status{fake.log, L"Label1"};

    // Give a destination with its closing backslash, since that is the form in which the run asks
    // for it; the source is asked for as typed.
    void Install(std::initializer_list<const wchar_t*> folders) {
        for (auto f : folders)
            fake.files.folders.insert(f);
    }
    backup::Folders Run(const std::wstring& dest, const std::wstring& source) {
        return backup::Run(dest, source, fake.services, status);
    }
};

TEST_F(BackupRun, StartsTheArchiverWithTheParameterText) {
    Install({L"C:\\Backup\\", L"D:\\Dados", L"C:\\Arquivos de programas\\WinRAR"});
    const auto taken = Run(L"C:\\Backup", L"D:\\Dados");

    EXPECT_EQ(taken.destino, L"C:\\Backup\\");
    EXPECT_EQ(taken.origem, L"D:\\Dados");
    ASSERT_EQ(fake.shell.started.size(), 1u);
    EXPECT_EQ(fake.shell.started[0].program, L"WinRar.exe");
    EXPECT_EQ(fake.shell.started[0].parameters, L" a -agDD-MMM-YYYY-HH-MM C:\\Backup\\  D:\\Dados");
    EXPECT_EQ(status.Text(), L"Backup Total :)");
    EXPECT_TRUE(fake.dialogs.shown.empty());
    // The destination is tested first, then the source, then the archiver's folder.
    EXPECT_EQ(fake.files.asked, (std::vector<std::wstring>{L"C:\\Backup\\", L"D:\\Dados",
                                                           L"C:\\Arquivos de programas\\WinRAR"}));
}

TEST_F(BackupRun, MissingOrEmptyFoldersWarnAndStartNothing) {
    // The folder `\` exists here on purpose. An empty destination box turns into `\`, so the
    // warning in the last row has to come from the box being empty and not from a missing folder.
    Install({L"C:\\Backup\\", L"D:\\Dados", L"\\", L"C:\\Arquivos de programas\\WinRAR"});
    const struct {
        const wchar_t* dest;
        const wchar_t* source;
    } cases[] = {
        {L"C:\\Nada", L"D:\\Dados"},  // destination missing
        {L"C:\\Backup", L"D:\\Nada"}, // source missing
        {L"C:\\Backup", L""},         // empty source box
        {L"", L"D:\\Dados"},          // empty destination box: "\" is never taken as a choice
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.dest) + L" | " + c.source));
        fake.dialogs.shown.clear();
        // A marker text: finding it unchanged after the run shows that a warning leaves the label
        // alone.
        status.SetText(L"before");
        const auto taken = Run(c.dest, c.source);
        EXPECT_EQ(taken.destino, std::wstring(c.dest) + L"\\");
        EXPECT_EQ(taken.origem, c.source);
        ASSERT_EQ(fake.dialogs.shown.size(), 1u);
        EXPECT_EQ(fake.dialogs.shown[0].kind, DialogKind::Warning);
        EXPECT_EQ(fake.dialogs.shown[0].text, L"Verifique os Diret\u00f3rios de Origem e Destino");
        EXPECT_EQ(status.Text(), L"before");
    }
    // Stands after the loop because the list of starts is not cleared between rows, so one check
    // covers them all.
    EXPECT_TRUE(fake.shell.started.empty());
}

TEST_F(BackupRun, NoArchiverFolderShowsInformationThenFailureStatus) {
    Install({L"C:\\Backup\\", L"D:\\Dados"});
    Run(L"C:\\Backup", L"D:\\Dados");

    ASSERT_EQ(fake.dialogs.shown.size(), 1u);
    EXPECT_EQ(fake.dialogs.shown[0].kind, DialogKind::Information);
    EXPECT_EQ(fake.dialogs.shown[0].text,
              L"N\u00e3o \u00e9 Poss\u00edvel Criar o Arquivo Compactado.\r"
              L"Pois Sua Maquina N\u00e3o Possui o Aplicativo Winrar!");
    EXPECT_TRUE(fake.shell.started.empty());
    // The status changes only after the dialog is closed.
    ASSERT_GE(fake.log.size(), 2u);
    // `rfind` with position 0 matches only at the start, so this tests for a prefix. The size
    // check before it keeps `size() - 2` from wrapping around on a short log.
    EXPECT_EQ(fake.log[fake.log.size() - 2].rfind(L"dialog ", 0), 0u);
    EXPECT_EQ(fake.log.back(), L"Label1.text=N\u00e3o foi poss\u00edvel realizar o Backup");
}

// The rows are a start that reports failure, a shell that throws, and a label that throws after a
// good start. An exception that left `Run` would fail the test, so all three have to be handled
// inside it.
TEST_F(BackupRun, ArchiverNotStartedGivesFailureStatusWithoutDialog) {
    Install({L"C:\\Backup\\", L"D:\\Dados", L"C:\\Arquivos de programas\\WinRAR"});
    const struct {
        bool startSucceeds, shellThrows, statusThrows;
    } cases[] = {{false, false, false}, {true, true, false}, {true, false, true}};
    for (const auto& c : cases) {
        fake.shell.startSucceeds = c.startSucceeds;
        fake.shell.throws = c.shellThrows;
        status.failingSets = c.statusThrows ? 1 : 0; // the success text cannot be written
        Run(L"C:\\Backup", L"D:\\Dados");
        EXPECT_EQ(status.Text(), L"N\u00e3o foi poss\u00edvel realizar o Backup");
        EXPECT_TRUE(fake.dialogs.shown.empty());
    }
    // Three rows give three records: the fake notes a start before it fails, which tells a failed
    // start from one never tried.
    EXPECT_EQ(fake.shell.started.size(), 3u);
}

// The last character decides, by its code compared with that of the full stop (0x2E). `/` is 0x2F
// and gets a stop, while `-` (0x2D), `,` (0x2C), `)`, `!` and the space lie below it and get none.
// An empty message stays empty.
TEST(ErrorReportText, FullStopOnlyAfterCharactersAboveIt) {
    const struct {
        const wchar_t* message;
        const wchar_t* shown;
    } cases[] = {
        {L"Unable to write to C:\\Clientes\\BackupConfig.ini",
         L"Unable to write to C:\\Clientes\\BackupConfig.ini."},
        {L"", L""},
        {L"Done.", L"Done."},
        {L"Trailing ", L"Trailing "},
        {L"Bang!", L"Bang!"},
        {L"(x)", L"(x)"},
        {L"a,", L"a,"},
        {L"a-", L"a-"},
        {L"a/", L"a/."},
        {L"n\u00e3o", L"n\u00e3o."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::ErrorReportText(c.message), c.shown)
            << testing::PrintToString(std::wstring(c.message));
}

} // namespace
