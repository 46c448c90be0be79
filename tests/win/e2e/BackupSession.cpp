// The sandbox's Windows prepared for Backup.exe, and the fixture that runs it.
#include "BackupSession.h"

#include <shlobj.h>

#include <algorithm>

#include "win/AppPaths.h"

namespace e2e {

namespace {

// Shared by WriteSetting and ReadSetting, which must name the same section to find each other's
// values. The escapes keep the name independent of the source file's encoding.
const std::wstring kSection = L"CONFIGURA\u00c7\u00f5ES";

} // namespace

std::wstring BackupExe() {
    return wintest::HostPath(BACKUP_EXE);
}

// A folder that already exists counts as success, so tests may ask for the same one repeatedly.
void MakeFolder(const std::wstring& path) {
    const int rc = SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);
    ASSERT_TRUE(rc == ERROR_SUCCESS || rc == ERROR_ALREADY_EXISTS) << "folder " << rc;
}

void InstallArchiver(const std::wstring& folder, const std::wstring& program) {
    MakeFolder(folder);
    const std::wstring target = folder + L"\\WinRar.exe";
    // FALSE lets the copy replace an archiver left in that folder.
    ASSERT_TRUE(CopyFileW(program.c_str(), target.c_str(), FALSE));
    ASSERT_EQ(wintest::RegisterAppPath(L"WinRar.exe", target), ERROR_SUCCESS);
}

void WriteSetting(const std::wstring& key, const std::wstring& value) {
    ASSERT_TRUE(WritePrivateProfileStringW(kSection.c_str(), key.c_str(), value.c_str(),
                                           kSettingsFile.c_str()));
    // With all three names null this call writes nothing and flushes the cached file, so that
    // another process reads the new value.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, kSettingsFile.c_str());
}

std::optional<std::wstring> ReadSetting(const std::wstring& key) {
    // Drop this process's cached copy: the program wrote the file since we last read it.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, kSettingsFile.c_str());
    // The default handed back when the key or file is missing. It begins with a control character
    // so that no ordinary value equals it; a key that is present but empty therefore yields an
    // empty string, not nullopt.
    const wchar_t* missing = L"\x1(missing)";
    wchar_t value[2048] = L"";
    GetPrivateProfileStringW(kSection.c_str(), key.c_str(), missing, value, 2048,
                             kSettingsFile.c_str());
    if (std::wstring(value) == missing)
        return std::nullopt;
    return std::wstring(value);
}

std::wstring DesktopFolder() {
    wchar_t path[MAX_PATH] = L"";
    SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

void BackupSession::SetUp() {
    // Child processes inherit the environment as it is when they start, so this has to be set
    // before Launch.
    SetEnvironmentVariableW(L"BACKUP_RECORD", kRecordFile.c_str());
    DeleteFileW(kRecordFile.c_str());
}

void BackupSession::TearDown() {
    backup_.reset();
}

void BackupSession::Launch(WORD showCommand, bool visible) {
    // Ends the program of an earlier Launch before the new one starts; assigning alone would let
    // both run for a moment.
    backup_.reset();
    backup_ = Process::Start(BackupExe(), showCommand);
    ASSERT_TRUE(backup_) << "cannot start " << testing::PrintToString(BackupExe());
    const DWORD pid = backup_->Id();
    const bool found = WaitUntil(
        [&] {
            // Cleared on each poll, so both handles come from the same look at the windows and
            // none is kept from an earlier one.
            app_ = main_ = nullptr;
            for (HWND window : TopWindows(pid, L"TApplication"))
                if (CaptionOf(window) == kApplicationCaption)
                    app_ = window;
            for (HWND window : TopWindows(pid, L"TForm7"))
                if (CaptionOf(window) == kMainCaption && (!visible || IsWindowVisible(window)))
                    main_ = window;
            // Overwritten on each poll; the value that stays is from the poll that ended the wait.
            shownAt_ = std::chrono::steady_clock::now();
            // A program that has ended also stops the wait, rather than using up the whole bound.
            // `found` is then true without windows, which is why Running is checked first below.
            return (app_ && main_) || !backup_->Running();
        },
        kStartBound);
    ASSERT_TRUE(backup_->Running()) << "the program ended at start, exit code " << ExitCode();
    ASSERT_TRUE(found) << "no windows within " << kStartBound.count() << " ms: application window "
                       << app_ << ", main window " << main_;
    // Shown, it may not yet read its messages (under load, seconds later): what a test sent it
    // meanwhile would wait or fail. WaitForInputIdle is no such point under Wine: it returned
    // while the program had not read a message for more than 5 s.
    ASSERT_TRUE(WaitAnswers(main_, kStartBound))
        << "the window did not answer within " << kStartBound.count() << " ms";
    ASSERT_TRUE(backup_->Running()) << "the program ended at start, exit code " << ExitCode();
}

// Gives 0 when there is no process or its code cannot be read, and STILL_ACTIVE (259) while it
// runs.
DWORD BackupSession::ExitCode() const {
    DWORD code = 0;
    return backup_ && GetExitCodeProcess(backup_->Handle(), &code) ? code : 0;
}

// A missing control is recorded as a failure, but the caller carries on with a null handle.
HWND BackupSession::Control(int id) const {
    HWND control = FindControl(main_, id);
    EXPECT_TRUE(control) << "no control " << id;
    return control;
}

std::wstring BackupSession::Status() const {
    return TextOf(Control(layout::idLabel1));
}

// Holds from `count` records upwards, so a test for an exact number also asks for one more and
// expects false, which takes the full timeout.
bool BackupSession::WaitRecords(std::size_t count, Ms timeout) const {
    return WaitUntil([&] { return Records().size() >= count; }, timeout);
}

void BackupSession::ExpectDialogAndOk(const std::wstring& caption, const std::wstring& text) {
    const auto dialog = WaitMessageDialog(backup_->Id(), Ms(10000));
    ASSERT_TRUE(dialog) << "no message dialog";
    // These checks do not stop the function, so a dialog with the wrong text is still closed and
    // does not block the steps that follow.
    EXPECT_EQ(dialog->caption, caption);
    EXPECT_EQ(dialog->text, text);
    EXPECT_EQ(dialog->buttons, std::vector<std::wstring>{L"OK"});
    ASSERT_TRUE(PressAndWaitGone(dialog->window, IDOK, Ms(5000))) << "dialog stays";
}

bool BackupSession::CloseAndWaitExit() {
    // Posted, not sent: the call returns at once even if the program is busy, and the wait below
    // sets the limit.
    PostMessageW(main_, WM_CLOSE, 0, 0);
    return backup_->WaitForExit(Ms(10000));
}

} // namespace e2e
