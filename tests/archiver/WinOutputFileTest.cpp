// The archive's file on Windows (windows/OutputFile), built only into the Windows run of the unit
// tests: the archive is read back through the handle it is written through, and a read moves
// that handle's file pointer, so every write must land where it says whatever was read before.
#include "windows/OutputFile.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace archiver {
namespace {

// A temporary folder of its own, removed with what is left in it.
class TempFolder {
public:
    TempFolder() {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        path_ =
            std::wstring(base) + L"outputfile-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~TempFolder() {
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((path_ + L"*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do
                DeleteFileW((path_ + data.cFileName).c_str());
            while (FindNextFileW(find, &data));
            FindClose(find);
        }
        RemoveDirectoryW(path_.c_str());
    }
    const std::wstring& Path() const { return path_; }

private:
    std::wstring path_;
};

std::string ReadBack(ArchiveFile& file) {
    std::string bytes(file.Size(), '\0');
    if (!bytes.empty() && !file.ReadAt(0, bytes.data(), bytes.size()))
        ADD_FAILURE() << "the file cannot be read back whole";
    return bytes;
}

std::string FileContents(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot open the named file: error " << GetLastError();
        return {};
    }
    std::string bytes;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0)
        bytes.append(buffer, n);
    CloseHandle(h);
    return bytes;
}

// The writer's own pattern: appends, the archive test's reads of earlier parts, header patches,
// a rewind; after each step the file holds what a plain string given the same steps holds, and
// so does the named file at the end.
TEST(WinOutputFileTest, WritesLandWhereTheySayAfterReadsThroughTheSameHandle) {
    TempFolder folder;
    Priority priority(false);
    OutputFile file(folder.Path() + L"~a.zip.1-1.tmp", priority);
    ASSERT_EQ(file.Create(), 0u);

    std::string model;
    auto append = [&](const std::string& bytes) {
        file.Append(bytes.data(), bytes.size());
        model += bytes;
    };
    auto readAt = [&](std::uint64_t offset, std::size_t length) {
        std::string got(length, '\0');
        ASSERT_TRUE(file.ReadAt(offset, got.data(), length));
        EXPECT_EQ(got, model.substr(offset, length));
    };

    append("local header one|");
    append("data of the first entry|");
    readAt(0, 5);
    append("local header two|");
    EXPECT_EQ(ReadBack(file), model) << "an append after a read near the start";

    readAt(6, 6);
    file.Overwrite(0, "LOCAL", 5);
    model.replace(0, 5, "LOCAL");
    append("data of the second entry|");
    EXPECT_EQ(ReadBack(file), model) << "an append after a read and a patch";

    file.Overwrite(17, "DATA", 4);
    model.replace(17, 4, "DATA");
    readAt(0, 3);
    file.Truncate(41);
    model.resize(41);
    readAt(2, 10);
    append("central directory|");
    EXPECT_EQ(file.Size(), model.size());
    EXPECT_EQ(ReadBack(file), model) << "an append after a rewind and a read";

    ASSERT_EQ(file.KeepAs(folder.Path(), L"a.zip"), 0u);
    EXPECT_EQ(FileContents(folder.Path() + L"a.zip"), model);
}

} // namespace
} // namespace archiver
