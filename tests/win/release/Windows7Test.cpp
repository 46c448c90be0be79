// Backup.exe with Wine playing Windows 7 SP1, at 96 and 144 DPI: its window comes up at the size
// of its layout. (Wine still exports the newer functions; which ones the program needs is the
// import check's business, tests/imports.)
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "ReleaseSupport.h"

namespace release {
namespace {

void SetUserValue(const wchar_t* key, const wchar_t* name, DWORD type, const void* data,
                  DWORD bytes) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &handle, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(handle, name, 0, type, static_cast<const BYTE*>(data), bytes),
              ERROR_SUCCESS);
    RegCloseKey(handle);
}

struct DpiCase {
    DWORD dpi;
    LONG clientWidth, clientHeight;
};

void PrintTo(const DpiCase& c, std::ostream* out) {
    *out << c.dpi << " DPI";
}

class Windows7 : public ::testing::TestWithParam<DpiCase> {};

TEST_P(Windows7, BackupShowsItsWindowAtTheSizeOfItsLayout) {
    const DpiCase& c = GetParam();
    // Both are read by each process as it starts (this sandbox is thrown away afterwards).
    const wchar_t version[] = L"win7";
    ASSERT_NO_FATAL_FAILURE(
        SetUserValue(L"Software\\Wine", L"Version", REG_SZ, version, sizeof version));
    ASSERT_NO_FATAL_FAILURE(
        SetUserValue(L"Control Panel\\Desktop", L"LogPixels", REG_DWORD, &c.dpi, sizeof c.dpi));

    // The system a program started now sees.
    const std::wstring versionFile = L"C:\\version.txt";
    EXPECT_EQ(RunToEnd(L"cmd.exe /c ver > " + versionFile), std::optional<DWORD>(0));
    EXPECT_NE(FileBytes(versionFile).value_or("").find("6.1.7601"), std::string::npos)
        << FileBytes(versionFile).value_or("(no output)");

    std::optional<wintest::Process> backup =
        wintest::Process::Start(wintest::HostPath(BACKUP_EXE), SW_SHOWNORMAL);
    ASSERT_TRUE(backup);
    HWND form = nullptr;
    EXPECT_TRUE(wintest::WaitUntil(
        [&] {
            form = wintest::FindTopWindow(backup->Id(), L"TForm7", L"M\u00f3dulo Backup");
            return form != nullptr || !backup->Running();
        },
        Ms(20000)));
    ASSERT_NE(form, nullptr) << "no window; the program " << (backup->Running() ? "runs" : "ended");

    RECT client{}, frame{};
    ASSERT_TRUE(GetClientRect(form, &client));
    ASSERT_TRUE(GetWindowRect(form, &frame));
    EXPECT_EQ(client.right, c.clientWidth);
    EXPECT_EQ(client.bottom, c.clientHeight);
    EXPECT_GT(frame.right - frame.left, client.right); // a frame around it
    EXPECT_GT(frame.bottom - frame.top, client.bottom);
}

// The layout is 530 x 258 at 96 DPI; at 144 it is one and a half times that.
INSTANTIATE_TEST_SUITE_P(Dpi, Windows7,
                         ::testing::Values(DpiCase{96, 530, 258}, DpiCase{144, 795, 387}),
                         [](const auto& info) { return "At" + std::to_string(info.param.dpi); });

} // namespace
} // namespace release
