// The portable copy's instalar-compactador.cmd under Wine: it puts the archiver where Backup looks
// for it, and refuses, changing nothing, when a file or a program registered by that name is there.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ReleaseSupport.h"

namespace release {
namespace {

// The script as the zip holds it (cp850, CRLF), run the way a double click runs it.
std::optional<DWORD> RunScript() {
    const std::wstring script = wintest::HostPath(BACKUP_PORTABLE_DIR "/instalar-compactador.cmd");
    return RunToEnd(L"cmd.exe /c \"" + script + L"\"");
}

constexpr DWORD kInstalled = 0, kFailed = 1, kRefused = 2;

TEST(PortableArchiverScript, InstallsTheArchiverOnceAndThenRefusesToReplaceIt) {
    EXPECT_EQ(RunScript(), std::optional<DWORD>(kInstalled));
    EXPECT_TRUE(FileBytes(kArchiverFile) == FileBytes(wintest::HostPath(BACKUP_ARCHIVER_EXE)))
        << "the archiver is not the one built";
    EXPECT_EQ(RegString(kAppPathsKey, L""), std::optional<std::wstring>(kArchiverFile));
    EXPECT_EQ(RegString(kAppPathsKey, L"Path"), std::optional<std::wstring>(kArchiverFolder));

    // Another program in its place now: the second run leaves it and the key alone.
    const std::string other = OtherProgram();
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(kArchiverFile, other));
    const std::optional<KeySnapshot> key = SnapshotKey(kAppPathsKey);
    EXPECT_EQ(RunScript(), std::optional<DWORD>(kRefused));
    EXPECT_TRUE(FileBytes(kArchiverFile) == other) << "the other program changed";
    EXPECT_TRUE(SnapshotKey(kAppPathsKey) == key) << "the App Paths key changed";
}

TEST(PortableArchiverScript, RefusesWhenAnotherProgramIsRegisteredAsTheArchiver) {
    ASSERT_NO_FATAL_FAILURE(WriteKey(kAppPathsKey, {{L"", L"C:\\Outro\\WinRar.exe"}}));
    const std::optional<KeySnapshot> key = SnapshotKey(kAppPathsKey);
    EXPECT_EQ(RunScript(), std::optional<DWORD>(kRefused));
    EXPECT_FALSE(PathExists(kArchiverFile));
    EXPECT_FALSE(PathExists(kArchiverParent));
    EXPECT_TRUE(SnapshotKey(kAppPathsKey) == key) << "the App Paths key changed";
}

// A file where the archiver's folder should be: the folder cannot be made, and the script takes
// back what it did and says so.
TEST(PortableArchiverScript, FailsLeavingNothingBehindWhenItCannotMakeTheFolder) {
    ASSERT_TRUE(CreateDirectoryW(kArchiverParent.c_str(), nullptr));
    const std::string obstacle = "not a folder";
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(kArchiverFolder, obstacle));
    EXPECT_EQ(RunScript(), std::optional<DWORD>(kFailed));
    EXPECT_EQ(FileBytes(kArchiverFolder), std::optional<std::string>(obstacle));
    EXPECT_TRUE(IsFolder(kArchiverParent)) << "a folder that was there before was removed";
    EXPECT_FALSE(KeyExists(kAppPathsKey));
}

} // namespace
} // namespace release
