// The installer under Wine: the silent install on a machine with and without an archiver, the
// upgrade from the previous release, the installed program, the finish page that opens it, the
// silent uninstall, and the version information and icon of both programs.
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ReleaseSupport.h"

namespace release {
namespace {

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

std::optional<std::string> BuiltArchiver() {
    return FileBytes(wintest::HostPath(BACKUP_ARCHIVER_EXE));
}

class Release : public ::testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override { CoUninitialize(); }
};

// A machine with no archiver: the program and the archiver, registered where Backup finds it.
TEST_F(Release, SilentInstallPutsProgramArchiverShortcutSettingsFolderAndUninstallEntry) {
    ASSERT_NO_FATAL_FAILURE(Install());
    EXPECT_TRUE(FileBytes(InstalledExe()) == FileBytes(wintest::HostPath(BACKUP_EXE)))
        << "the installed program is not the one built";
    EXPECT_TRUE(PathExists(InstallFolder() + L"\\uninstall.exe"));
    // The archiver's libraries' notices, which their licences ask to ship with it.
    const std::string notices = FileBytes(InstallFolder() + L"\\Licencas.txt").value_or("");
    EXPECT_NE(notices.find("Copyright 2016 Eric Biggers"), std::string::npos);
    EXPECT_TRUE(IsFolder(kSettingsFolder));

    ExpectArchiverInstalled();
    // The archiver's rule for the destination's space, with its defaults, where it reads it.
    const std::string rule = FileBytes(L"C:\\ProgramData\\Backup\\Compactador.ini").value_or("");
    EXPECT_EQ(rule.compare(0, 3, "\xEF\xBB\xBF"), 0) << "no UTF-8 BOM for Notepad";
    EXPECT_NE(rule.find("\r\nReservaMinimaMB=256\r\n"), std::string::npos) << rule;
    EXPECT_NE(rule.find("\r\nApagarAntigos=1\r\n"), std::string::npos) << rule;
    EXPECT_NE(rule.find("\r\nPrioridade=baixa\r\n"), std::string::npos) << rule;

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
        EXPECT_EQ(RegString(kUninstallKey, expected.name),
                  std::optional<std::wstring>(expected.value))
            << testing::PrintToString(std::wstring(expected.name));
    EXPECT_FALSE(RegString(kUninstallKey, L"Publisher").value_or(L"").empty());
    EXPECT_EQ(RegDword(kUninstallKey, L"NoModify"), std::optional<DWORD>(1));
    EXPECT_EQ(RegDword(kUninstallKey, L"NoRepair"), std::optional<DWORD>(1));
    // In KiB: at least the program and the archiver.
    EXPECT_GE(
        RegDword(kUninstallKey, L"EstimatedSize").value_or(0),
        (FileBytes(InstalledExe()).value_or("").size() + BuiltArchiver().value_or("").size()) /
            1024);
}

TEST_F(Release, InstalledProgramShowsItsWindowAndCanSaveItsSettings) {
    ASSERT_NO_FATAL_FAILURE(Install());
    std::optional<wintest::Process> backup = wintest::Process::Start(InstalledExe(), SW_SHOWNORMAL);
    ASSERT_TRUE(backup);
    HWND form = nullptr;
    EXPECT_TRUE(wintest::WaitUntil(
        [&] {
            form = wintest::FindTopWindow(backup->Id(), L"TForm7", L"M\u00f3dulo Backup");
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

// A Backup.exe that runs cannot be deleted: the uninstaller then removes nothing at all, rather
// than the entry and the archiver going while the program stays.
TEST_F(Release, UninstallWhileBackupRunsRemovesNothing) {
    ASSERT_NO_FATAL_FAILURE(Install());
    std::optional<wintest::Process> backup = wintest::Process::Start(InstalledExe(), SW_SHOWNORMAL);
    ASSERT_TRUE(backup);
    ASSERT_TRUE(wintest::WaitUntil(
        [&] { return wintest::FindTopWindow(backup->Id(), L"TForm7", L"M\u00f3dulo Backup"); },
        Ms(20000)));
    const std::optional<KeySnapshot> appPaths = SnapshotKey(kAppPathsKey);

    ASSERT_NO_FATAL_FAILURE(RunQuietUninstaller());
    for (const std::wstring& path :
         {InstalledExe(), InstallFolder() + L"\\uninstall.exe", Shortcut(), kSettingsFolder})
        EXPECT_TRUE(PathExists(path)) << testing::PrintToString(path);
    EXPECT_TRUE(KeyExists(kUninstallKey));
    EXPECT_TRUE(FileBytes(ArchiverFile()) == BuiltArchiver()) << "the archiver went";
    EXPECT_TRUE(SnapshotKey(kAppPathsKey) == appPaths) << "the App Paths key changed";
}

// The uninstaller takes away what the installer put in place. The user's settings stay (and
// their folder with them); the archiver goes only while it is still the file that was installed.
struct UninstallCase {
    const char* name;
    bool hasSettings;
    bool archiverReplaced; // by the user, between install and uninstall
};

void PrintTo(const UninstallCase& c, std::ostream* out) {
    *out << c.name;
}

class Uninstall : public Release, public ::testing::WithParamInterface<UninstallCase> {};

TEST_P(Uninstall, RemovesOnlyWhatSetupPutInPlaceAndIsUnchanged) {
    const UninstallCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Install());
    ASSERT_TRUE(PathExists(ArchiverFile()));
    const std::string settings = "[CONFIGURACOES]\r\nAutoExecutar=Sim\r\n";
    if (c.hasSettings) {
        ASSERT_NO_FATAL_FAILURE(WriteFileBytes(kSettingsFile, settings));
    }
    const std::string replacement = OtherProgram();
    if (c.archiverReplaced) {
        ASSERT_NO_FATAL_FAILURE(WriteFileBytes(ArchiverFile(), replacement));
    }
    const std::optional<KeySnapshot> appPaths = SnapshotKey(kAppPathsKey);

    std::vector<std::wstring> gone = {InstalledExe(), InstallFolder() + L"\\uninstall.exe",
                                      Shortcut()};
    if (!c.hasSettings)
        gone.push_back(kSettingsFolder);
    // A replaced archiver keeps its folders, the program's folder among them.
    if (!c.archiverReplaced)
        gone.insert(gone.end(), {ArchiverFile(), ArchiverFolder(), InstallFolder(), kMarkerFolder,
                                 kMarkerParent});
    ASSERT_NO_FATAL_FAILURE(UninstallQuietly(gone));
    EXPECT_FALSE(KeyExists(kUninstallKey));
    for (const std::wstring& path : gone)
        EXPECT_FALSE(PathExists(path)) << testing::PrintToString(path);
    if (c.hasSettings) {
        EXPECT_EQ(FileBytes(kSettingsFile), std::optional<std::string>(settings));
    }
    if (c.archiverReplaced) {
        EXPECT_TRUE(FileBytes(ArchiverFile()) == replacement) << "the replacement changed";
        EXPECT_TRUE(SnapshotKey(kAppPathsKey) == appPaths) << "the App Paths key changed";
    } else {
        EXPECT_FALSE(KeyExists(kAppPathsKey));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Uninstall,
                         ::testing::Values(UninstallCase{"WithSettings", true, false},
                                           UninstallCase{"EmptyAndArchiverReplaced", false, true}),
                         [](const auto& info) { return info.param.name; });

// A machine where another program already is where Backup looks for the archiver, or is
// registered under its name: the install and the uninstall leave both byte for byte as they were,
// and no archiver of ours is installed beside it.
class ExistingArchiver : public Release, public ::testing::WithParamInterface<ExistingCase> {};

TEST_P(ExistingArchiver, IsLeftAsItWasByInstallAndUninstall) {
    const ExistingCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(PlaceOtherArchiver(c));
    const std::optional<std::string> file = FileBytes(kMarkerFile);
    const std::optional<KeySnapshot> key = SnapshotKey(kAppPathsKey);

    ASSERT_NO_FATAL_FAILURE(Install());
    EXPECT_TRUE(FileBytes(kMarkerFile) == file) << "the file changed in install";
    EXPECT_TRUE(SnapshotKey(kAppPathsKey) == key) << "the App Paths key changed in install";
    EXPECT_FALSE(PathExists(ArchiverFolder())) << "our archiver was installed beside it";
    EXPECT_EQ(IsFolder(kMarkerFolder), c.file) << "the marker folder was made for another archiver";

    ASSERT_NO_FATAL_FAILURE(UninstallQuietly({InstalledExe(), InstallFolder()}));
    EXPECT_FALSE(PathExists(InstalledExe()));
    EXPECT_TRUE(FileBytes(kMarkerFile) == file) << "the file changed in uninstall";
    EXPECT_TRUE(SnapshotKey(kAppPathsKey) == key) << "the App Paths key changed in uninstall";
}

INSTANTIATE_TEST_SUITE_P(Cases, ExistingArchiver, ::testing::ValuesIn(kExistingCases),
                         [](const auto& info) { return info.param.name; });

// The previous release put its archiver in the marker folder, which every user may be able to
// change, with a Path value naming that folder. The upgrade leaves one archiver, in its new place,
// and one key naming it; uninstalling then removes everything of both releases.
TEST_F(Release, UpgradeMovesThePreviousReleasesArchiverAndUninstallRemovesIt) {
    ASSERT_NO_FATAL_FAILURE(Install(wintest::HostPath(BACKUP_PREVIOUS_SETUP_EXE)));
    ASSERT_TRUE(PathExists(kMarkerFile)) << "not the previous release's layout";
    ASSERT_EQ(RegString(kAppPathsKey, L""), std::optional<std::wstring>(kMarkerFile));
    ASSERT_EQ(RegString(kAppPathsKey, L"Path"), std::optional<std::wstring>(kMarkerFolder));

    ASSERT_NO_FATAL_FAILURE(Install());
    ExpectArchiverInstalled();
    EXPECT_FALSE(PathExists(kMarkerFile)) << "the previous release's archiver stayed";
    EXPECT_TRUE(FileBytes(InstalledExe()) == FileBytes(wintest::HostPath(BACKUP_EXE)));

    ASSERT_NO_FATAL_FAILURE(UninstallQuietly({InstalledExe(), InstallFolder(), ArchiverFile(),
                                              ArchiverFolder(), kMarkerFolder, kMarkerParent}));
    for (const std::wstring& path : {InstallFolder(), kMarkerParent, Shortcut()})
        EXPECT_FALSE(PathExists(path)) << testing::PrintToString(path);
    EXPECT_FALSE(KeyExists(kAppPathsKey));
    EXPECT_FALSE(KeyExists(kUninstallKey));
}

// The wizard clicked through as a user does, "Abrir o Backup agora" ticked as it comes: Backup is
// started by the desktop's Explorer, so it runs with the user's rights and not with the
// installer's. (Under Wine every process has the same full token, so only who started it shows.)
TEST_F(Release, FinishPageOpensBackupThroughTheDesktopShell) {
    std::optional<wintest::Process> setup =
        wintest::Process::Start(wintest::HostPath(BACKUP_SETUP_EXE), SW_SHOWNORMAL);
    ASSERT_TRUE(setup);
    HWND form = nullptr;
    // Next, Next, Install, then Finish: each press of the wizard's button 1 on the page it shows.
    EXPECT_TRUE(wintest::WaitUntil(
        [&] {
            form = wintest::FindTopWindow(0, L"TForm7", L"M\u00f3dulo Backup");
            if (form || !setup->Running())
                return form != nullptr;
            for (HWND wizard : wintest::TopWindows(setup->Id(), L"#32770")) {
                HWND next = wintest::FindControl(wizard, IDOK);
                if (next && IsWindowVisible(wizard) && IsWindowEnabled(next))
                    PostMessageW(next, BM_CLICK, 0, 0);
            }
            return false;
        },
        Ms(60000)));
    ASSERT_NE(form, nullptr) << "Backup did not open; the installer "
                             << (setup->Running() ? "still runs" : "ended");
    EXPECT_TRUE(setup->WaitForExit(Ms(20000)));

    const DWORD backup = wintest::ProcessOf(form);
    const std::optional<ParentProcess> parent = ParentOf(backup);
    ASSERT_TRUE(parent);
    EXPECT_NE(parent->id, setup->Id());
    EXPECT_EQ(CompareStringOrdinal(parent->exe.c_str(), -1, L"explorer.exe", -1, TRUE), CSTR_EQUAL)
        << testing::PrintToString(parent->exe);
    // Under Wine the desktop window is Explorer's.
    EXPECT_EQ(parent->id, wintest::ProcessOf(GetDesktopWindow())) << "not the desktop's shell";

    if (std::optional<wintest::Process> opened = wintest::Process::Open(backup)) {
        PostMessageW(form, WM_CLOSE, 0, 0);
        EXPECT_TRUE(opened->WaitForExit(Ms(20000)));
    }
}

// The version resources of both shipped programs, as Explorer and installers read them, and the
// icon Explorer shows for them.
struct ProgramCase {
    const char* name;
    const char* path;
    const wchar_t* block; // the translation's string block
    const wchar_t* description;
    const wchar_t* originalName;
};

void PrintTo(const ProgramCase& c, std::ostream* out) {
    *out << c.name;
}

class VersionInfo : public ::testing::TestWithParam<ProgramCase> {
protected:
    void SetUp() override {
        exe_ = wintest::HostPath(GetParam().path);
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeW(exe_.c_str(), &handle);
        ASSERT_GT(size, 0u) << "no version information, error " << GetLastError();
        data_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(exe_.c_str(), 0, size, data_.data()));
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

    std::wstring exe_;
    std::vector<BYTE> data_;
};

TEST_P(VersionInfo, FixedFileAndProductVersionAre1000) {
    const auto* fixed = Query<VS_FIXEDFILEINFO>(L"\\");
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1)); // 1.0
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);             // .0.0
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST_P(VersionInfo, StringsOfTheTranslationItNames) {
    UINT bytes = 0;
    const auto* translation = Query<WORD>(L"\\VarFileInfo\\Translation", &bytes);
    ASSERT_NE(translation, nullptr);
    ASSERT_GE(bytes, 4u);
    wchar_t block[64];
    swprintf(block, 64, L"\\StringFileInfo\\%04X%04X\\", translation[0], translation[1]);
    EXPECT_EQ(std::wstring(block), GetParam().block);

    const struct {
        const wchar_t* name;
        const wchar_t* value; // null: any text but an empty one
    } strings[] = {
        {L"FileDescription", GetParam().description},
        {L"FileVersion", L"1.0"},
        {L"ProductName", L"Backup"},
        {L"ProductVersion", L"1.0"},
        {L"OriginalFilename", GetParam().originalName},
        {L"CompanyName", nullptr},
        {L"InternalName", nullptr},
        {L"LegalCopyright", nullptr},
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

TEST_P(VersionInfo, CarriesTheProgramIcon) {
    HICON large = nullptr;
    EXPECT_EQ(ExtractIconExW(exe_.c_str(), 0, &large, nullptr, 1), 1u);
    EXPECT_NE(large, nullptr);
    if (large)
        DestroyIcon(large);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, VersionInfo,
    ::testing::Values(ProgramCase{"Backup", BACKUP_EXE, L"\\StringFileInfo\\040904B0\\", L"Backup",
                                  L"Backup.exe"},
                      ProgramCase{"Archiver", BACKUP_ARCHIVER_EXE, L"\\StringFileInfo\\041604B0\\",
                                  L"Compactador ZIP do Backup", L"archiver.exe"}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace release
