// The release under Wine: the installer run silently, the installed program, the silent uninstall,
// and the version information of Backup.exe read through the Windows version API.
#include <windows.h>

#include <shlobj.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Driver.h"
#include "ReleasePaths.h"
#include "win/HostPath.h"

namespace {

using e2e::Ms;
using e2e::PathExists;

const std::wstring kUninstallKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Backup";
const std::wstring kSettingsFolder = L"C:\\Clientes";
const std::wstring kSettingsFile = L"C:\\Clientes\\BackupConfig.ini";

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)))
        result = path;
    CoTaskMemFree(path);
    return result;
}

std::wstring InstallFolder() {
    return KnownFolder(FOLDERID_ProgramFiles) + L"\\Backup";
}
std::wstring InstalledExe() {
    return InstallFolder() + L"\\Backup.exe";
}
std::wstring Shortcut() {
    return KnownFolder(FOLDERID_CommonPrograms) + L"\\Backup.lnk";
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string FileBytes(const std::wstring& path) {
    std::ifstream file(path.c_str(), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Runs a command line to its end (bounded); returns its exit code, or nullopt when it could not
// start or did not end in time (then it is ended). Returns the process id through `pid`.
std::optional<DWORD> RunToEnd(std::wstring commandLine, DWORD* pid = nullptr) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return std::nullopt;
    CloseHandle(info.hThread);
    if (pid)
        *pid = info.dwProcessId;
    std::optional<DWORD> code;
    if (WaitForSingleObject(info.hProcess, 60000) == WAIT_OBJECT_0) {
        DWORD exitCode = 0;
        GetExitCodeProcess(info.hProcess, &exitCode);
        code = exitCode;
    } else {
        TerminateProcess(info.hProcess, 1);
        WaitForSingleObject(info.hProcess, 5000);
    }
    CloseHandle(info.hProcess);
    return code;
}

// Processes started by process `parent` (still listed by their parent's id after it ended).
std::vector<DWORD> ChildrenOf(DWORD parent) {
    std::vector<DWORD> children;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return children;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry))
        if (entry.th32ParentProcessID == parent)
            children.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    return children;
}

std::optional<std::wstring> RegString(const std::wstring& name) {
    wchar_t value[1024];
    DWORD bytes = sizeof value;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kUninstallKey.c_str(), name.c_str(),
                     RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, value,
                     &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(value);
}

std::optional<DWORD> RegDword(const std::wstring& name) {
    DWORD value = 0, bytes = sizeof value;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kUninstallKey.c_str(), name.c_str(),
                     RRF_RT_REG_DWORD | RRF_SUBKEY_WOW6464KEY, nullptr, &value,
                     &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

bool UninstallEntryExists() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey.c_str(), 0, KEY_READ | KEY_WOW64_64KEY,
                      &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The file a shortcut starts, read through the shell's link object.
std::wstring ShortcutTarget(const std::wstring& link) {
    std::wstring target;
    IShellLinkW* shellLink = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&shellLink))))
        return target;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        wchar_t path[MAX_PATH] = L"";
        if (SUCCEEDED(file->Load(link.c_str(), STGM_READ)) &&
            SUCCEEDED(shellLink->GetPath(path, MAX_PATH, nullptr, 0)))
            target = path;
        file->Release();
    }
    shellLink->Release();
    return target;
}

class Release : public ::testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override { CoUninitialize(); }

    static void Install() {
        const std::wstring setup = wintest::HostPath(BACKUP_SETUP_EXE);
        ASSERT_TRUE(PathExists(setup)) << testing::PrintToString(setup);
        EXPECT_EQ(RunToEnd(L"\"" + setup + L"\" /S"), std::optional<DWORD>(0));
        ASSERT_TRUE(PathExists(InstalledExe())) << testing::PrintToString(InstalledExe());
    }

    // Runs the entry's quiet uninstall command and waits until the uninstaller is done: the
    // command only copies the uninstaller to the temp folder, starts the copy and ends. Waits
    // for the copy, then (bounded) until everything in `gone` has gone.
    static void UninstallQuietly(const std::vector<std::wstring>& gone) {
        const std::optional<std::wstring> command = RegString(L"QuietUninstallString");
        ASSERT_TRUE(command);
        DWORD pid = 0;
        EXPECT_EQ(RunToEnd(*command, &pid), std::optional<DWORD>(0));
        for (DWORD child : ChildrenOf(pid)) {
            if (std::optional<e2e::Process> copy = e2e::Process::Open(child)) {
                EXPECT_TRUE(copy->WaitForExit(Ms(60000)));
            }
        }
        e2e::WaitUntil(
            [&] {
                for (const std::wstring& path : gone)
                    if (PathExists(path))
                        return false;
                return !UninstallEntryExists();
            },
            Ms(30000));
    }
};

TEST_F(Release, SilentInstallPutsProgramShortcutSettingsFolderAndUninstallEntry) {
    ASSERT_NO_FATAL_FAILURE(Install());
    EXPECT_EQ(FileBytes(InstalledExe()), FileBytes(wintest::HostPath(BACKUP_EXE)))
        << "the installed program is not the one built";
    EXPECT_TRUE(PathExists(InstallFolder() + L"\\uninstall.exe"));
    EXPECT_TRUE(IsFolder(kSettingsFolder));

    ASSERT_TRUE(PathExists(Shortcut())) << testing::PrintToString(Shortcut());
    EXPECT_EQ(CompareStringOrdinal(ShortcutTarget(Shortcut()).c_str(), -1, InstalledExe().c_str(),
                                   -1, TRUE),
              CSTR_EQUAL)
        << testing::PrintToString(ShortcutTarget(Shortcut()));

    const std::wstring uninstaller = L"\"" + InstallFolder() + L"\\uninstall.exe\"";
    const struct {
        const wchar_t* name;
        std::wstring value;
    } strings[] = {
        {L"DisplayName", L"Backup"},
        {L"DisplayVersion", L"1.0"},
        {L"UninstallString", uninstaller},
        {L"QuietUninstallString", uninstaller + L" /S"},
        {L"DisplayIcon", L"\"" + InstalledExe() + L"\",0"},
        {L"InstallLocation", InstallFolder()},
    };
    for (const auto& expected : strings)
        EXPECT_EQ(RegString(expected.name), std::optional<std::wstring>(expected.value))
            << testing::PrintToString(std::wstring(expected.name));
    EXPECT_FALSE(RegString(L"Publisher").value_or(L"").empty());
    EXPECT_EQ(RegDword(L"NoModify"), std::optional<DWORD>(1));
    EXPECT_EQ(RegDword(L"NoRepair"), std::optional<DWORD>(1));
    // In KiB: at least the program itself.
    EXPECT_GE(RegDword(L"EstimatedSize").value_or(0), FileBytes(InstalledExe()).size() / 1024);
}

TEST_F(Release, InstalledProgramShowsItsWindowAndCanSaveItsSettings) {
    ASSERT_NO_FATAL_FAILURE(Install());
    std::optional<e2e::Process> backup = e2e::Process::Start(InstalledExe(), SW_SHOWNORMAL);
    ASSERT_TRUE(backup);
    HWND form = nullptr;
    EXPECT_TRUE(e2e::WaitUntil(
        [&] {
            form = e2e::FindTopWindow(backup->Id(), L"TForm7", L"M\u00f3dulo Backup");
            return form != nullptr;
        },
        Ms(20000)));
    ASSERT_NE(form, nullptr);

    // Closing saves the settings, which needs the folder the installer made.
    PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_TRUE(backup->WaitForExit(Ms(20000)));
    EXPECT_TRUE(PathExists(kSettingsFile));
    backup->End();
}

// With the user's settings in C:\Clientes the folder and the file stay; an empty one goes.
class Uninstall : public Release, public ::testing::WithParamInterface<bool> {};

TEST_P(Uninstall, RemovesWhatSetupPutInPlaceAndKeepsTheSettings) {
    const bool hasSettings = GetParam();
    ASSERT_NO_FATAL_FAILURE(Install());
    const std::string settings = "[CONFIGURACOES]\r\nAutoExecutar=Sim\r\n";
    if (hasSettings)
        std::ofstream(kSettingsFile.c_str(), std::ios::binary) << settings;

    std::vector<std::wstring> gone = {InstalledExe(), InstallFolder() + L"\\uninstall.exe",
                                      InstallFolder(), Shortcut()};
    if (!hasSettings)
        gone.push_back(kSettingsFolder);
    ASSERT_NO_FATAL_FAILURE(UninstallQuietly(gone));
    EXPECT_FALSE(UninstallEntryExists());
    for (const std::wstring& path : gone)
        EXPECT_FALSE(PathExists(path)) << testing::PrintToString(path);
    if (hasSettings) {
        EXPECT_EQ(FileBytes(kSettingsFile), settings);
    }
}

INSTANTIATE_TEST_SUITE_P(SettingsFolder, Uninstall, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WithSettings" : "Empty"; });

// Backup.exe's version resource, as Explorer and installers read it.
class VersionInfo : public ::testing::Test {
protected:
    void SetUp() override {
        const std::wstring exe = wintest::HostPath(BACKUP_EXE);
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &handle);
        ASSERT_GT(size, 0u) << "no version information, error " << GetLastError();
        data_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, data_.data()));
    }

    template <typename T> const T* Query(const std::wstring& path, UINT* length = nullptr) {
        void* value = nullptr;
        UINT bytes = 0;
        if (!VerQueryValueW(data_.data(), path.c_str(), &value, &bytes) || bytes == 0)
            return nullptr;
        if (length)
            *length = bytes;
        return static_cast<const T*>(value);
    }

    std::vector<BYTE> data_;
};

TEST_F(VersionInfo, FixedFileAndProductVersionAre1000) {
    const auto* fixed = Query<VS_FIXEDFILEINFO>(L"\\");
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1)); // 1.0
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);             // .0.0
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST_F(VersionInfo, StringsOfTheTranslationItNames) {
    UINT bytes = 0;
    const auto* translation = Query<WORD>(L"\\VarFileInfo\\Translation", &bytes);
    ASSERT_NE(translation, nullptr);
    ASSERT_GE(bytes, 4u);
    wchar_t block[64];
    swprintf(block, 64, L"\\StringFileInfo\\%04X%04X\\", translation[0], translation[1]);
    EXPECT_EQ(std::wstring(block), L"\\StringFileInfo\\040904B0\\");

    const struct {
        const wchar_t* name;
        const wchar_t* value; // null: any text but an empty one
    } strings[] = {
        {L"FileDescription", L"Backup"},      {L"FileVersion", L"1.0"},
        {L"ProductName", L"Backup"},          {L"ProductVersion", L"1.0"},
        {L"OriginalFilename", L"Backup.exe"}, {L"CompanyName", nullptr},
        {L"InternalName", nullptr},           {L"LegalCopyright", nullptr},
    };
    for (const auto& expected : strings) {
        const auto* text = Query<wchar_t>(block + std::wstring(expected.name));
        ASSERT_NE(text, nullptr) << testing::PrintToString(std::wstring(expected.name));
        if (expected.value)
            EXPECT_EQ(std::wstring(text), expected.value);
        else
            EXPECT_FALSE(std::wstring(text).empty());
    }
}

} // namespace
