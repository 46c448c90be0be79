// End to end with the stand-in archiver installed as the real one: "Fazer Backup" leaves a
// complete archive in the destination folder. real_archive_test.sh runs this program and then
// checks the archive with Info-ZIP's unzip on the host.
#include "BackupSession.h"

namespace e2e {
namespace {

using namespace layout;

const std::wstring kSource = L"C:\\Dados";
const std::wstring kDestination = L"C:\\My Backups"; // a blank: the folder reaches it quoted

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    const BOOL ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_TRUE(ok && written == bytes.size());
}

class RealArchive : public BackupSession {};

TEST_F(RealArchive, FazerBackupWritesAnArchiveOfTheSourceFolder) {
    wchar_t out[MAX_PATH] = L"";
    ASSERT_TRUE(GetEnvironmentVariableW(L"BACKUP_E2E_OUT", out, MAX_PATH))
        << "BACKUP_E2E_OUT names the host folder the archive is copied to";
    MakeFolder(kSettingsFolder);
    MakeFolder(kSource + L"\\sub");
    MakeFolder(kSource + L"\\vazia");
    MakeFolder(kDestination);
    WriteFileBytes(kSource + L"\\a.txt", "conte\xc3\xba"
                                         "do de teste\n");
    WriteFileBytes(kSource + L"\\sub\\relat\u00f3rio \u00e7\u00e3o.txt", std::string(100000, 'x'));
    WriteFileBytes(kSource + L"\\sub\\vazio.txt", "");
    InstallArchiver(L"C:\\Arquivos de programas\\WinRAR", wintest::HostPath(ARCHIVER_EXE));

    Launch();
    ASSERT_TRUE(SetText(Control(idEdtAddDir), kSource));
    ASSERT_TRUE(SetText(Control(idEdtDestDir), kDestination));
    Press(Control(idBitBtn1));
    EXPECT_TRUE(WaitUntil([&] { return Status() == kStatusDone; }, Ms(10000)));

    // The archive bears its final name only once it is complete, and nothing else is left but
    // the archiver's history of runs.
    std::vector<std::wstring> files;
    bool history = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            DestinationFiles found = FilesInDestination(kDestination);
            files = found.others;
            history = found.history;
            return history && files.size() == 1 && files[0].size() > 4 &&
                   files[0].compare(files[0].size() - 4, 4, L".zip") == 0;
        },
        Ms(30000)))
        << "files in the destination: " << files.size() << ", history of runs: " << history;
    const std::wstring archive = kDestination + L"\\" + files[0];
    ASSERT_TRUE(CopyFileW(archive.c_str(), (std::wstring(out) + L"\\" + files[0]).c_str(), TRUE));
    EXPECT_FALSE(FindMessageDialog(backup_->Id()));
}

} // namespace
} // namespace e2e
