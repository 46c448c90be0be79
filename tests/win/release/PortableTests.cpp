// The portable copy's instalar-compactador.cmd under Wine: it puts the archiver under Program Files
// and registers it where Backup finds it, refuses, changing nothing, when an archiver's file or a
// program registered by that name is there, and takes back its own steps when one fails.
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
    ExpectArchiverInstalled();

    // Another program in its place now: the second run leaves it and the key alone.
    const std::string other = OtherProgram();
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(ArchiverFile(), other));
    const std::optional<KeySnapshot> key = SnapshotKey(kAppPathsKey);
    EXPECT_EQ(RunScript(), std::optional<DWORD>(kRefused));
    EXPECT_TRUE(FileBytes(ArchiverFile()) == other) << "the other program changed";
    EXPECT_TRUE(SnapshotKey(kAppPathsKey) == key) << "the App Paths key changed";
}

// Another archiver where Backup looks for one.
class PortableArchiverScriptBeside : public ::testing::TestWithParam<ExistingCase> {};

TEST_P(PortableArchiverScriptBeside, AnotherArchiverRefusesAndChangesNothing) {
    const ExistingCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(PlaceOtherArchiver(c));
    const std::optional<std::string> file = FileBytes(kMarkerFile);
    const std::optional<KeySnapshot> key = SnapshotKey(kAppPathsKey);

    EXPECT_EQ(RunScript(), std::optional<DWORD>(kRefused));
    EXPECT_TRUE(FileBytes(kMarkerFile) == file) << "the other archiver changed";
    EXPECT_TRUE(SnapshotKey(kAppPathsKey) == key) << "the App Paths key changed";
    EXPECT_FALSE(PathExists(ArchiverFolder()));
    EXPECT_EQ(PathExists(kMarkerParent), c.file) << "the marker folder was made";
}

INSTANTIATE_TEST_SUITE_P(Cases, PortableArchiverScriptBeside, ::testing::ValuesIn(kExistingCases),
                         [](const auto& info) { return info.param.name; });

// A file where the archiver's folder should be: the script cannot put the archiver there, and
// takes back what it did (the marker folders it made) and says so.
TEST(PortableArchiverScript, FailsLeavingNothingBehindWhenItCannotMakeItsFolder) {
    ASSERT_TRUE(CreateDirectoryW(InstallFolder().c_str(), nullptr));
    const std::string obstacle = "not a folder";
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(ArchiverFolder(), obstacle));
    EXPECT_EQ(RunScript(), std::optional<DWORD>(kFailed));
    EXPECT_EQ(FileBytes(ArchiverFolder()), std::optional<std::string>(obstacle));
    EXPECT_TRUE(IsFolder(InstallFolder())) << "a folder that was there before was removed";
    EXPECT_FALSE(PathExists(kMarkerParent)) << "the marker folder it made stayed";
    EXPECT_FALSE(KeyExists(kAppPathsKey));
}

} // namespace
} // namespace release
