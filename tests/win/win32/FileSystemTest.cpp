// The folder test against Wine's file system: plain paths, roots, trailing separators and links.
#include <gtest/gtest.h>

#include "Driver.h"
#include "platform/win32/Win32Services.h"
#include "win/HostPath.h"

namespace {

struct FolderCase {
    const wchar_t* path;
    bool exists;
};

void ExpectFolders(const std::vector<FolderCase>& cases) {
    win32::FileSystem files;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "path \"" << std::wstring(c.path) << "\"");
        EXPECT_EQ(files.DirectoryExists(c.path), c.exists);
    }
}

TEST(FolderTest, PlainPathsRootsAndTrailingSeparators) {
    ASSERT_TRUE(CreateDirectoryW(L"C:\\Pasta", nullptr));
    ASSERT_TRUE(CreateDirectoryW(L"C:\\Pasta com espa\u00e7o", nullptr));
    HANDLE file = CreateFileW(L"C:\\Pasta\\arquivo.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);

    ExpectFolders({
        {L"C:\\Pasta", true},
        {L"C:\\Pasta\\", true},
        {L"C:\\Pasta\\\\", true},
        {L"C:\\Pasta com espa\u00e7o\\", true},
        {L"C:\\Pasta\\arquivo.txt", false},  // a file is no folder
        {L"C:\\Pasta\\faltando.txt", false}, // ERROR_FILE_NOT_FOUND
        {L"C:\\Faltando\\Sub", false},       // ERROR_PATH_NOT_FOUND
        {L"", false},                        // ERROR_PATH_NOT_FOUND under Wine
        {L"C:\\Pasta\\a<b", false},          // ERROR_INVALID_NAME
        {L"\\", true},                       // the current drive's root
        {L"C:\\", true},
        // A failure other than "not found" counts as existing; Wine answers a share it cannot
        // reach with ERROR_BAD_DEV_TYPE (66).
        {L"\\\\nohost\\share\\Backup", true},
    });
}

// Links are made on the host (`ln -s`, see CMakeLists.txt): Wine's CreateSymbolicLinkW reports
// success and makes nothing. Wine shows a link to a folder as FILE_ATTRIBUTE_DIRECTORY |
// FILE_ATTRIBUTE_REPARSE_POINT and opens it with FILE_FLAG_BACKUP_SEMANTICS; a dangling link
// reads as ERROR_FILE_NOT_FOUND.
TEST(FolderTest, LinksCountWhenTheirTargetOpens) {
    const std::wstring links = wintest::HostPath(BACKUP_HOST_LINKS);
    ASSERT_NE(GetFileAttributesW((links + L"\\target").c_str()), INVALID_FILE_ATTRIBUTES)
        << "the links fixture did not run";
    const DWORD linkAttributes = GetFileAttributesW((links + L"\\to-folder").c_str());
    EXPECT_EQ(linkAttributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    const std::wstring toFolder = links + L"\\to-folder", toFolderSlash = toFolder + L"\\",
                       dangling = links + L"\\dangling", toFile = links + L"\\to-file",
                       throughLink = links + L"\\to-folder\\inner";
    ExpectFolders({
        {toFolder.c_str(), true},
        {toFolderSlash.c_str(), true},
        {throughLink.c_str(), true},
        {dangling.c_str(), false},
        {toFile.c_str(), false},
    });
}

} // namespace
