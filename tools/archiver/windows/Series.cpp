// Finding, proving and deleting the earlier archives of a series.
#include "windows/Series.h"

#include "ArchiveName.h"
#include "core/ArchiveMark.h"
#include "windows/ReadAt.h"

#include <windows.h>

namespace archiver {

namespace {

// An open file, read at offsets for its end records.
class OpenFile : public ArchiveBytes {
public:
    OpenFile(const std::wstring& path, DWORD access) {
        // Others may read it meanwhile; nobody may write it or delete it under our eyes.
        handle_ = CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        // Read before any other system call, which could replace the thread's last error.
        error_ = handle_ == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        LARGE_INTEGER size{};
        // If the size cannot be read, it stays 0.
        if (handle_ != INVALID_HANDLE_VALUE && GetFileSizeEx(handle_, &size))
            size_ = static_cast<uint64_t>(size.QuadPart);
    }
    ~OpenFile() {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    DWORD Error() const { return error_; }
    HANDLE Handle() const { return handle_; }
    uint64_t size() const override { return size_; }
    bool readAt(uint64_t offset, void* buffer, size_t length) override {
        return ReadFileAt(handle_, offset, buffer, length);
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    DWORD error_ = 0;
    uint64_t size_ = 0;
};

// The tests run in this order and stop at the first that fails, so a file that did not open is
// never read. False also covers an archive with no comment, or one whose comment does not parse as
// a mark.
bool MarkOf(OpenFile& file, ArchiveMark& mark) {
    std::string comment;
    return file.IsOpen() && ReadArchiveComment(file, comment) && ParseArchiveMark(comment, mark);
}

} // namespace

// A matching name only makes a file a candidate; its mark must be read from inside it before it
// joins the series. An empty result can also mean that the folder could not be listed.
std::vector<SeriesArchive> ScanSeries(const std::wstring& folder, const std::wstring& prefix,
                                      const std::wstring& dateFormat) {
    std::vector<SeriesArchive> series;
    WIN32_FIND_DATAW data;
    // The folder must end in '\', as the pattern and the file paths are made by plain appending.
    HANDLE find = FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return series;
    do {
        if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT) ||
            !isArchiveNameFor(data.cFileName, prefix, dateFormat))
            continue;
        // One that cannot be opened, such as a file still being written, is left out of the
        // series. The handle closes at the end of each pass; kept open, it would block the DELETE
        // access that DeleteIfStillOurs asks for.
        OpenFile file(folder + data.cFileName, GENERIC_READ);
        ArchiveMark mark;
        if (!MarkOf(file, mark))
            continue;
        SeriesArchive a;
        a.name = data.cFileName;
        a.bytes = file.size();
        a.madeUtc = mark.madeUtc;
        a.utcOffsetMinutes = mark.utcOffsetMinutes;
        a.sourceBytes = mark.sourceBytes;
        series.push_back(a);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return series;
}

unsigned long DeleteIfStillOurs(const std::wstring& folder, const SeriesArchive& archive) {
    OpenFile file(folder + archive.name, GENERIC_READ | DELETE);
    if (!file.IsOpen())
        return file.Error();
    ArchiveMark mark;
    // The mark and size are read through the handle that deletes, which shares neither writing nor
    // deletion, so the file cannot change between check and deletion. With madeUtc listed as 1000
    // and now read as 1060, the file stays.
    if (!MarkOf(file, mark) || mark.madeUtc != archive.madeUtc || file.size() != archive.bytes)
        return ERROR_FILE_NOT_FOUND; // not the file it was: someone put another in its place
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    // This only marks the file; it goes once its handles close, ours on return, before MakeRoom
    // asks for the free space again.
    if (!SetFileInformationByHandle(file.Handle(), FileDispositionInfo, &disposition,
                                    sizeof disposition))
        return GetLastError();
    return 0;
}

} // namespace archiver
