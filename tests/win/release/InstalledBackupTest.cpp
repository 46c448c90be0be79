// A fresh machine, as a new user has it: the silent install, then the installed Backup.exe driven
// through its window ("Fazer Backup") writes a ZIP with the archiver the installer brought.
// installed_backup_test.sh runs this program and checks the archive with Info-ZIP's unzip.
#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ReleaseSupport.h"
#include "Unit7/Unit7Layout.h"

namespace release {
namespace {

TEST(FreshMachine, InstalledBackupMakesAZipWithTheInstalledArchiver) {
    wchar_t out[MAX_PATH] = L"";
    ASSERT_TRUE(GetEnvironmentVariableW(L"BACKUP_E2E_OUT", out, MAX_PATH))
        << "BACKUP_E2E_OUT names the host folder the archive is copied to";
    ASSERT_FALSE(PathExists(kMarkerFolder)) << "not a fresh machine";
    ASSERT_NO_FATAL_FAILURE(Install());

    const std::wstring source = L"C:\\Documentos", destination = L"C:\\Copias";
    ASSERT_EQ(SHCreateDirectoryExW(nullptr, (source + L"\\Notas").c_str(), nullptr), ERROR_SUCCESS);
    ASSERT_EQ(SHCreateDirectoryExW(nullptr, destination.c_str(), nullptr), ERROR_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(source + L"\\carta.txt", "Prezado cliente,\r\n"));
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(source + L"\\Notas\\lista.txt", std::string(5000, 'n')));

    std::optional<wintest::Process> backup = wintest::Process::Start(InstalledExe(), SW_SHOWNORMAL);
    ASSERT_TRUE(backup);
    HWND form = nullptr;
    ASSERT_TRUE(wintest::WaitUntil(
        [&] {
            form = wintest::FindTopWindow(backup->Id(), L"TForm7", L"M\u00f3dulo Backup");
            return form != nullptr;
        },
        Ms(20000)));
    // Shown, it may not yet read its messages (under load, seconds later).
    ASSERT_TRUE(wintest::WaitAnswers(form, Ms(30000)));
    ASSERT_TRUE(wintest::SetText(wintest::FindControl(form, layout::idEdtAddDir), source));
    ASSERT_TRUE(wintest::SetText(wintest::FindControl(form, layout::idEdtDestDir), destination));
    wintest::Press(wintest::FindControl(form, layout::idBitBtn1));
    HWND status = wintest::FindControl(form, layout::idLabel1);
    EXPECT_TRUE(wintest::WaitUntil([&] { return wintest::TextOf(status) == L"Backup Total :)"; },
                                   Ms(10000)))
        << testing::PrintToString(wintest::TextOf(status));

    // The archive bears its final name once it is complete, and is then alone in the folder with
    // the archiver's history of runs.
    std::vector<std::wstring> files;
    bool history = false;
    ASSERT_TRUE(wintest::WaitUntil(
        [&] {
            wintest::DestinationFiles found = wintest::FilesInDestination(destination);
            files = found.others;
            history = found.history;
            return history && files.size() == 1 && files[0].size() > 4 &&
                   files[0].compare(files[0].size() - 4, 4, L".zip") == 0;
        },
        Ms(30000)))
        << "files in the destination: " << files.size() << ", history of runs: " << history;
    EXPECT_FALSE(wintest::FindMessageDialog(backup->Id())) << "the program showed a message";
    const std::wstring archive = destination + L"\\" + files[0];
    ASSERT_TRUE(CopyFileW(archive.c_str(), (std::wstring(out) + L"\\" + files[0]).c_str(), TRUE));
}

} // namespace
} // namespace release
