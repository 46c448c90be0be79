// End to end: the backup at start, and the settings the window loads at start and saves at close.
#include "BackupSession.h"

namespace e2e {
namespace {

using namespace layout;
using Clock = std::chrono::steady_clock;

// Checks when the program starts a backup by itself and how its settings survive from one run to
// the next. Tests write settings before Launch or fill in the window after it, then compare the
// recorded archiver starts, the status text, the boxes and the saved values. Records add up over
// all starts within a test, so the expected count rises with each backup. Settings are read back
// only after the program has ended, because closing is what saves them. To prove that nothing
// happens, a test waits longer than the one second the automatic backup takes to begin.
constexpr const wchar_t* kParameters = L" a -agDD-MMM-YYYY-HH-MM \"C:\\My Backups\\\\\"  C:\\Dados";

class Lifecycle : public BackupSession {
protected:
    void SetUp() override {
        BackupSession::SetUp();
        MakeFolder(kSettingsFolder);
        MakeFolder(L"C:\\Dados");
        MakeFolder(L"C:\\My Backups");
        InstallArchiver();
    }
    // Call this before Launch, since the program loads its settings at start. Only the source
    // varies; the destination is the folder SetUp makes.
    static void WriteFolders(const std::wstring& origem) {
        WriteSetting(L"Destino", L"C:\\My Backups");
        WriteSetting(L"Origem", origem);
    }
    bool WaitStatus(const std::wstring& text) {
        return WaitUntil([&] { return Status() == text; }, Ms(10000));
    }
    // Reads the boxes once, without polling, so call it when the window is known to answer.
    void ExpectBoxes(const std::wstring& source, const std::wstring& destination, bool ticked) {
        EXPECT_EQ(TextOf(Control(idEdtAddDir)), source);
        EXPECT_EQ(TextOf(Control(idEdtDestDir)), destination);
        EXPECT_EQ(IsChecked(Control(idCheckBox1)), ticked);
    }
    // A press toggles the box, so it is pressed only when its state differs; the wait then
    // confirms the new state before the test goes on.
    void SetChecked(bool ticked) {
        HWND box = Control(idCheckBox1);
        if (IsChecked(box) != ticked)
            Press(box);
        ASSERT_TRUE(WaitUntil([&] { return IsChecked(box) == ticked; }, Ms(5000)));
    }
};

TEST_F(Lifecycle, AutoRunStartsTheArchiverAboutOneSecondAfterTheWindowShows) {
    WriteFolders(L"C:\\Dados");
    WriteSetting(L"AutoExecutar", L"Sim");
    Launch();
    const auto shown = shownAt_;

    ASSERT_TRUE(WaitRecords(1, kStartBound)) << "no backup at start";
    // The clock is read after the wait returns, so the time spent noticing the record is included.
    const auto elapsed = std::chrono::duration_cast<Ms>(Clock::now() - shown).count();
    // The 100 ms below a full second allow for the window being noticed late: seen 50 ms after it
    // appeared, a wait of 1000 ms measures as 950.
    EXPECT_GE(elapsed, 900) << "the backup did not wait a second";
    EXPECT_LE(elapsed, 6000);
    // Comparing the whole list proves both the exact text and that there was a single start. In
    // that text the destination ends in two backslashes before its quote: by the usual Windows
    // argument rules they stand for one backslash and let the quote close, where a single one
    // would escape it.
    EXPECT_EQ(Records(), std::vector<std::wstring>{kParameters});
    EXPECT_TRUE(WaitStatus(kStatusThanks)) << testing::PrintToString(Status());
    // Read once the window answers again: it does not while it waits its second and starts the
    // archiver.
    ExpectBoxes(L"C:\\Dados", L"C:\\My Backups", true);
    RecordProperty("shown_to_archiver_ms", static_cast<int>(elapsed));
}

TEST_F(Lifecycle, AutoRunWithAMissingFolderWarnsThenThanks) {
    // SetUp does not make this folder, so the automatic run meets a source that is missing.
    WriteFolders(L"C:\\Nao Existe");
    WriteSetting(L"AutoExecutar", L"Sim");
    Launch();
    ExpectDialogAndOk(L"Warning", kFoldersWarning);
    EXPECT_TRUE(WaitStatus(kStatusThanks)) << testing::PrintToString(Status());
    // The warning must replace the backup, so no start may be recorded even after the thanks
    // appear.
    EXPECT_FALSE(WaitRecords(1, Ms(500)));
}

TEST_F(Lifecycle, AutoRunHappensOnlyOnTheFirstActivation) {
    WriteFolders(L"C:\\Dados");
    WriteSetting(L"AutoExecutar", L"Sim");
    Launch();
    ASSERT_TRUE(WaitRecords(1, kStartBound));
    ASSERT_TRUE(WaitStatus(kStatusThanks));

    // Another top-level window, of this process, takes the foreground and gives it back.
    WNDCLASSW windowClass{};
    // The default procedure is enough, as this window exists only to take the activation away.
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"E2eOtherWindow";
    RegisterClassW(&windowClass);
    HWND other =
        CreateWindowExW(0, L"E2eOtherWindow", L"Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 500,
                        300, 200, nullptr, nullptr, windowClass.hInstance, nullptr);
    ASSERT_TRUE(other);
    for (int round = 0; round < 2; ++round) {
        SetForegroundWindow(other);
        // SetForegroundWindow only asks for the change, so each switch is confirmed before the
        // next; otherwise a round could pass without the main window losing activation.
        ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == other; }, Ms(5000)));
        SetForegroundWindow(main_);
        ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == main_; }, Ms(5000)));
    }
    DestroyWindow(other);

    // A dialog closing gives the activation back to the window as well.
    ASSERT_TRUE(SetText(Control(idEdtDestDir), L""));
    // With the destination empty, the press brings up the warning and starts no archiver, so the
    // count of records stays at one.
    Press(Control(idBitBtn1));
    ExpectDialogAndOk(L"Warning", kFoldersWarning);

    // A second run would start the archiver or show the warning again after its one second.
    EXPECT_FALSE(WaitUntil([&] { return Records().size() > 1 || FindMessageDialog(backup_->Id()); },
                           Ms(2500)));
    // The wait above ends early on a second record or a dialog, so its 2.5 seconds must pass in
    // full.
    EXPECT_EQ(Records().size(), 1u);
    EXPECT_EQ(Status(), kStatusThanks);
}

TEST_F(Lifecycle, StartedMinimisedItWaitsForActivationToRunTheBackup) {
    WriteFolders(L"C:\\Dados");
    WriteSetting(L"AutoExecutar", L"Sim");
    Launch(SW_SHOWMINNOACTIVE, false);
    // An activated start would have run its backup well within these 2.5 seconds.
    EXPECT_FALSE(WaitRecords(1, Ms(2500))) << "backup ran without the window being activated";

    // The restore command goes to app_, while main_ is the window that must become visible.
    PostMessageW(app_, WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(main_) && !IsIconic(main_); }, Ms(5000)))
        << "the window was not restored";
    // Being visible is not enough for this test: the backup depends on activation, so the window
    // is brought to the front explicitly.
    SetForegroundWindow(main_);
    ASSERT_TRUE(WaitRecords(1, kStartBound)) << "no backup once activated";
    EXPECT_TRUE(WaitStatus(kStatusThanks));
    // Restoring and activating may both reach the program, yet only one backup may follow.
    EXPECT_FALSE(WaitRecords(2, Ms(2000)));
    EXPECT_EQ(Records(), std::vector<std::wstring>{kParameters});
}

TEST_F(Lifecycle, TheCheckBoxDecidesWhetherTheNextStartRunsTheBackup) {
    // First start: a backup by hand, the box ticked, closed with the window's close.
    Launch();
    ASSERT_TRUE(SetText(Control(idEdtAddDir), L"C:\\Dados"));
    ASSERT_TRUE(SetText(Control(idEdtDestDir), L"C:\\My Backups"));
    Press(Control(idBitBtn1));
    ASSERT_TRUE(WaitRecords(1, kStartBound));
    // Ticked after the manual backup, so the saved "Sim" must come from closing the window.
    SetChecked(true);
    ASSERT_TRUE(CloseAndWaitExit()) << "the program did not end on close";
    EXPECT_EQ(ReadSetting(L"Destino"), L"C:\\My Backups");
    EXPECT_EQ(ReadSetting(L"Origem"), L"C:\\Dados");
    EXPECT_EQ(ReadSetting(L"AutoExecutar"), L"Sim");

    // Second start runs the backup by itself; untick and leave with "Salvar Configurações e Sair".
    Launch();
    // The count goes on from the first start: one backup by hand, now one automatic. A third
    // record would mean that the last start ran one too.
    ASSERT_TRUE(WaitRecords(2, kStartBound)) << "no backup at the start after ticking the box";
    EXPECT_EQ(Records().back(), kParameters);
    // The boxes are read after this because the window does not answer while the automatic backup
    // is starting.
    ASSERT_TRUE(WaitStatus(kStatusThanks));
    ExpectBoxes(L"C:\\Dados", L"C:\\My Backups", true);
    SetChecked(false);
    Press(Control(idSpeedButton2));
    ASSERT_TRUE(backup_->WaitForExit(Ms(10000))) << "SpeedButton2 did not end the program";
    EXPECT_EQ(ReadSetting(L"AutoExecutar"), L"N\u00e3o");
    EXPECT_EQ(ReadSetting(L"Destino"), L"C:\\My Backups");

    // Third start runs nothing.
    Launch();
    ExpectBoxes(L"C:\\Dados", L"C:\\My Backups", false);
    EXPECT_FALSE(WaitRecords(3, Ms(2500)));
    // An empty status shows that the automatic run was not even attempted, as it would have left
    // the thanks.
    EXPECT_EQ(Status(), L"");
    ASSERT_TRUE(CloseAndWaitExit());
}

TEST_F(Lifecycle, ClosingWithoutTheSettingsFolderReportsAndKeepsTheWindow) {
    // RemoveDirectoryW removes only an empty folder, so the next line makes sure it is really
    // gone.
    RemoveDirectoryW(kSettingsFolder.c_str());
    ASSERT_FALSE(PathExists(kSettingsFolder));
    Launch();
    EXPECT_FALSE(WaitMessageDialog(backup_->Id(), Ms(500))) << "reading no settings file reports";
    ASSERT_TRUE(SetText(Control(idEdtAddDir), L"C:\\Dados"));
    ASSERT_TRUE(SetText(Control(idEdtDestDir), L"C:\\My Backups"));
    SetChecked(true);

    // Posted directly and not through CloseAndWaitExit, because this close is expected to leave
    // the program running.
    PostMessageW(main_, WM_CLOSE, 0, 0);
    ExpectDialogAndOk(L"Backup v1.0", L"Unable to write to C:\\Clientes\\BackupConfig.ini.");
    EXPECT_FALSE(backup_->WaitForExit(Ms(1000))) << "the program ended without its settings";
    EXPECT_TRUE(IsWindowVisible(main_));
    // The failed save must not cost the user what was typed or ticked.
    ExpectBoxes(L"C:\\Dados", L"C:\\My Backups", true);
    EXPECT_FALSE(FindMessageDialog(backup_->Id()));

    // With the folder back, the same window can save and close, with nothing entered again.
    MakeFolder(kSettingsFolder);
    ASSERT_TRUE(CloseAndWaitExit()) << "the second close did not end the program";
    EXPECT_EQ(ReadSetting(L"Destino"), L"C:\\My Backups");
    EXPECT_EQ(ReadSetting(L"Origem"), L"C:\\Dados");
    EXPECT_EQ(ReadSetting(L"AutoExecutar"), L"Sim");
}

} // namespace
} // namespace e2e
