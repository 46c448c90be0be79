// End to end: "Fazer Backup" starts the archiver with both folders, or says why it cannot.
#include "BackupSession.h"

namespace e2e {
namespace {

using namespace layout;

// Fixture for the runs of "Fazer Backup": both folders exist before each test, but no archiver is
// installed here, because its presence is what the tests vary. The base SetUp runs first and
// deletes the old record file, so the record counts in each test start at zero.
class BackupRun : public BackupSession {
protected:
    void SetUp() override {
        BackupSession::SetUp();
        MakeFolder(kSettingsFolder);
        MakeFolder(L"C:\\Dados");
        MakeFolder(L"C:\\My Backups");
    }
    void Fill(const std::wstring& source, const std::wstring& destination) {
        ASSERT_TRUE(SetText(Control(idEdtAddDir), source));
        ASSERT_TRUE(SetText(Control(idEdtDestDir), destination));
    }
};

// Compared as one exact string, so the leading space and the two spaces before the source count.
// Unescaped, the destination reads "C:\My Backups\\" in quotes: by the usual Windows argument
// rules two backslashes before a quote stand for one, and the quote then closes the argument
// instead of becoming part of it.
constexpr const wchar_t* kExpectedParameters =
    L" a -agDD-MMM-YYYY-HH-MM \"C:\\My Backups\\\\\"  C:\\Dados";

TEST_F(BackupRun, StartsArchiverWithBothFoldersFromTheBoxes) {
    InstallArchiver();
    Launch();
    // The state before anything is pressed; the empty status line shows that the text checked
    // below comes from this run.
    EXPECT_EQ(TextOf(main_), kMainCaption);
    EXPECT_EQ(TextOf(Control(idEdtAddDir)), L"");
    EXPECT_EQ(TextOf(Control(idEdtDestDir)), L"");
    EXPECT_EQ(Status(), L"");
    EXPECT_FALSE(IsChecked(Control(idCheckBox1)));
    EXPECT_EQ(TextOf(Control(idBitBtn1)), L"Fazer Backup");

    Fill(L"C:\\Dados", L"C:\\My Backups");
    Press(Control(idBitBtn1));

    ASSERT_TRUE(WaitRecords(1, kStartBound)) << "the archiver was not started";
    EXPECT_EQ(Records(), std::vector<std::wstring>{kExpectedParameters});
    // The archiver is a separate process, so its record may arrive before the program has written
    // its status; hence a wait of its own.
    EXPECT_TRUE(WaitUntil([&] { return Status() == kStatusDone; }, Ms(5000))) << Status().size();
    EXPECT_EQ(Status(), kStatusDone);
    EXPECT_FALSE(FindMessageDialog(backup_->Id()));
}

TEST_F(BackupRun, WarnsAboutMissingFoldersAndStartsNothing) {
    InstallArchiver();
    Launch();
    // One good backup first: it leaves a single record and kStatusDone on the status line, the
    // baseline against which the refused cases are checked.
    Fill(L"C:\\Dados", L"C:\\My Backups");
    Press(Control(idBitBtn1));
    ASSERT_TRUE(WaitRecords(1, kStartBound));
    ASSERT_TRUE(WaitUntil([&] { return Status() == kStatusDone; }, Ms(5000)));

    struct Case {
        const wchar_t* name;
        const wchar_t* source;
        const wchar_t* destination;
    };
    const Case cases[] = {
        {L"missing source", L"C:\\Nao Existe", L"C:\\My Backups"},
        {L"missing destination", L"C:\\Dados", L"C:\\Sem Destino"},
        {L"empty destination box", L"C:\\Dados", L""},
        {L"both empty", L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        Fill(c.source, c.destination);
        Press(Control(idBitBtn1));
        ExpectDialogAndOk(L"Warning", kFoldersWarning);
        // Still the text of the good run above: a refused press shows its warning and leaves the
        // status line alone.
        EXPECT_EQ(Status(), kStatusDone) << "the status line changed";
        EXPECT_EQ(TextOf(Control(idEdtAddDir)), c.source);
        EXPECT_EQ(TextOf(Control(idEdtDestDir)), c.destination);
    }
    // An archiver started late would show up here.
    EXPECT_FALSE(WaitRecords(2, Ms(1500)));
    // The one record is from the first run; the four refused cases added none.
    EXPECT_EQ(Records().size(), 1u);
}

TEST_F(BackupRun, ReportsMissingArchiverFolderAfterItsDialog) {
    // Installed and registered elsewhere: only the folder check keeps the program from starting it.
    InstallArchiver(L"C:\\Ferramentas");
    Launch();
    Fill(L"C:\\Dados", L"C:\\My Backups");
    Press(Control(idBitBtn1));

    const auto dialog = WaitMessageDialog(backup_->Id(), Ms(10000));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->caption, L"Information");
    EXPECT_EQ(dialog->text, L"N\u00e3o \u00e9 Poss\u00edvel Criar o Arquivo Compactado.\r"
                            L"Pois Sua Maquina N\u00e3o Possui o Aplicativo Winrar!");
    // Read while the dialog is still open, so it must come before the press on OK below.
    EXPECT_EQ(Status(), L"") << "the status is written once the dialog is closed";
    ASSERT_TRUE(PressAndWaitGone(dialog->window, IDOK, Ms(5000)));

    EXPECT_TRUE(WaitUntil([&] { return Status() == kStatusFailed; }, Ms(5000)));
    EXPECT_EQ(Status(), kStatusFailed);
    EXPECT_FALSE(WaitRecords(1, Ms(1000))) << "started although its folder is missing";
}

TEST_F(BackupRun, ReportsArchiverThatTheShellCannotStart) {
    // The archiver's folder exists, but no program of that name is installed.
    MakeFolder(L"C:\\Arquivos de programas\\WinRAR");
    Launch();
    Fill(L"C:\\Dados", L"C:\\My Backups");
    Press(Control(idBitBtn1));

    EXPECT_TRUE(WaitUntil([&] { return Status() == kStatusFailed; }, Ms(10000)));
    EXPECT_EQ(Status(), kStatusFailed);
    // Unlike the missing folder, a failed start is reported on the status line alone. Checked
    // after the status has arrived, when the press has had its effect.
    EXPECT_FALSE(FindMessageDialog(backup_->Id()));
}

// Enter in either box presses the default button "Fazer Backup", typed as real keys.
TEST_F(BackupRun, EnterInEitherBoxPressesFazerBackup) {
    InstallArchiver();
    Launch();
    Fill(L"C:\\Dados", L"C:\\My Backups");
    // Real input goes to the foreground window, so the keys below would land elsewhere if the main
    // window were not in front.
    ASSERT_TRUE(SetForegroundWindow(main_));
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == main_; }, Ms(5000)));

    std::size_t expected = 0;
    // The first box comes twice, so Enter is also tried there after the focus has been in the
    // other box.
    for (int id : {idEdtAddDir, idEdtDestDir, idEdtAddDir}) {
        SCOPED_TRACE(id);
        HWND box = Control(id);
        ClickCentre(box);
        // The click takes effect some time after it is sent; Enter typed too early would go to
        // whatever had the focus before.
        ASSERT_TRUE(WaitUntil([&] { return FocusOf(main_) == box; }, Ms(5000)))
            << "a click does not focus the box";
        KeyPress(VK_RETURN);
        ++expected;
        ASSERT_TRUE(WaitRecords(expected, kStartBound))
            << "Enter did not start a backup; the status line has " << Status().size()
            << " characters, the window is " << (GetForegroundWindow() == main_ ? "" : "not ")
            << "in the foreground";
        // Records add up over the loop (1, 2, 3), so the last one belongs to this Enter.
        EXPECT_EQ(Records().back(), kExpectedParameters);
    }
    // A fourth record would mean that one Enter had started two backups.
    EXPECT_FALSE(WaitRecords(expected + 1, Ms(1000)));
    EXPECT_EQ(Status(), kStatusDone);
}

} // namespace
} // namespace e2e
