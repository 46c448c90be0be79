// The shell under Wine: starting the archiver by its bare name, its parameter text as the
// archiver receives and splits it, and showing folders in the file browser.
#include <gtest/gtest.h>

#include "Driver.h"
#include "win/AppPaths.h"
#include "win/HostPath.h"

#include <shellapi.h>

#include "backup/Backup.h"
#include "platform/win32/Win32Services.h"

namespace {

// Installs the recorder as the archiver the way an installer registers a program: by its bare
// name under App Paths.
void RegisterArchiver() {
    ASSERT_EQ(wintest::RegisterAppPath(L"WinRar.exe", wintest::HostPath(BACKUP_RECORDER_EXE)),
              ERROR_SUCCESS);
}

// The lines the recorder wrote, once it has written one.
std::wstring RecordedLine(const std::wstring& record) {
    std::wstring line;
    wintest::WaitUntil([&] {
        const std::string bytes = wintest::ReadBytes(record);
        if (bytes.empty() || bytes.back() != '\n')
            return false;
        line = wintest::FromUtf8(bytes.substr(0, bytes.size() - 1));
        return true;
    });
    return line;
}

std::vector<std::wstring> SplitByWindowsRules(const std::wstring& parameters) {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW((L"WinRar.exe " + parameters).c_str(), &count);
    std::vector<std::wstring> args(argv + 1, argv + count);
    LocalFree(argv);
    return args;
}

TEST(StartProgramTest, FindsTheArchiverByNameAndHandsItTheParameterTextUnchanged) {
    RegisterArchiver();
    struct Case {
        std::wstring destino, origem;
    };
    const std::vector<Case> cases = {
        {L"C:\\Backup\\", L"C:\\Dados"},
        {L"C:\\Meus Backups\\", L"C:\\Dados da Empresa"},
        {L"C:\\Meus Backups\\Dia 1\\\\", L"C:\\Dados da Empresa\\"},
        {L"C:\\C\u00f3pia de Seguran\u00e7a\\", L"C:\\Documentos\\Relat\u00f3rios 2024"},
    };
    win32::Shell shell;
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "destino " << c.destino << ", origem " << c.origem);
        const std::wstring record = L"C:\\record-" + std::to_wstring(++run) + L".txt";
        SetEnvironmentVariableW(L"BACKUP_RECORD", record.c_str());
        const std::wstring parameters = backup::ParameterText(c.destino, c.origem);

        ASSERT_TRUE(shell.StartProgram(backup::kArchiverProgram, parameters));
        const std::wstring received = RecordedLine(record);
        EXPECT_EQ(received, parameters);
        const std::vector<std::wstring> expected = {L"a", L"-agDD-MMM-YYYY-HH-MM", c.destino,
                                                    c.origem};
        EXPECT_EQ(SplitByWindowsRules(received), expected);
    }
}

TEST(StartProgramTest, ANameTheShellCannotFindIsNotStarted) {
    win32::Shell shell;
    const auto before = wintest::VisibleTopWindows();
    EXPECT_FALSE(
        shell.StartProgram(L"NaoInstalado.exe", L" a -agDD-MMM-YYYY-HH-MM C:\\B\\  C:\\O"));
    EXPECT_EQ(wintest::VisibleTopWindows(), before) << "the shell showed a window of its own";
}

// A file-browser window (Wine's or Windows') of another process.
HWND FindBrowser(const std::wstring& caption) {
    for (HWND window : wintest::VisibleTopWindows()) {
        const std::wstring name = wintest::ClassOf(window);
        if ((name == L"ExplorerWClass" || name == L"CabinetWClass") &&
            wintest::WindowText(window) == caption)
            return window;
    }
    return nullptr;
}

// Closes a browser window and waits for its process to end, so the next one starts afresh.
void CloseBrowser(HWND window) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, wintest::ProcessOf(window));
    PostMessageW(window, WM_CLOSE, 0, 0);
    if (process) {
        EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
        CloseHandle(process);
    }
}

TEST(ShowFolderTest, OpensTheFolderWithOrWithoutTrailingSeparators) {
    ASSERT_TRUE(CreateDirectoryW(L"C:\\Meus Backups", nullptr));
    struct Case {
        const wchar_t* folder;
        const wchar_t* caption; // Wine names the window after the folder
    };
    const Case cases[] = {
        {L"C:\\Meus Backups", L"Meus Backups"},
        {L"C:\\Meus Backups\\", L"Meus Backups"},   // as the program passes it after a run
        {L"C:\\Meus Backups\\\\", L"Meus Backups"}, // the shell refuses this one as it is
        {L"C:\\\\", L" (C:)"},                      // a root keeps its own separator
    };
    win32::Shell shell;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "folder " << std::wstring(c.folder));
        const auto before = wintest::VisibleTopWindows();
        shell.ShowFolder(c.folder);
        HWND browser = nullptr;
        EXPECT_TRUE(wintest::WaitUntil([&] {
            return (browser = FindBrowser(c.caption)) != nullptr;
        })) << "no file browser showing the folder";
        EXPECT_EQ(wintest::FindOwnWindow(L"#32770"), nullptr) << "an error box of the shell";
        if (browser)
            CloseBrowser(browser);
    }
}

TEST(ShowFolderTest, OpensNothingForAMissingFolderAFileOrAProgramName) {
    HANDLE file = CreateFileW(L"C:\\notas.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    const std::wstring recorder = wintest::HostPath(BACKUP_RECORDER_EXE);
    SetEnvironmentVariableW(L"BACKUP_RECORD", L"C:\\record-show.txt");
    const wchar_t* notFolders[] = {L"C:\\Nao Existe\\", L"C:\\notas.txt", L"notepad",
                                   recorder.c_str(), L""};
    win32::Shell shell;
    const auto before = wintest::VisibleTopWindows();
    for (const wchar_t* folder : notFolders) {
        SCOPED_TRACE(testing::Message() << "folder " << std::wstring(folder));
        shell.ShowFolder(folder);
    }
    // Give whatever the shell might have started time to show itself.
    EXPECT_FALSE(wintest::WaitUntil([&] { return wintest::VisibleTopWindows() != before; },
                                    wintest::Ms(3000)))
        << "a window appeared";
    EXPECT_EQ(GetFileAttributesW(L"C:\\record-show.txt"), INVALID_FILE_ATTRIBUTES)
        << "the program's path was run";
}

} // namespace
