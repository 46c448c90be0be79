// The archive file: buffered writes, patches of headers written earlier, and its end.
#include "OutputFile.h"

#include "Failure.h"
#include "Options.h"
#include "WinText.h"
#include "windows/ReadAt.h"

#include <algorithm>

namespace archiver {

bool OutputFile::create(DWORD& error) {
    // Read access for the test of the written archive, which goes through this handle: no other
    // handle can be opened on a file marked for deletion.
    handle_ = CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    error = GetLastError();
    if (handle_ == INVALID_HANDLE_VALUE)
        return false;
    // Where the file system cannot do this, discard() deletes the file by name, and a killed
    // run's file is swept by the next run.
    deleteOnClose_ = setDeleteOnClose(true);
    buffer_.reserve(BufferSize);
    return true;
}

bool OutputFile::setDeleteOnClose(bool on) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = on ? TRUE : FALSE;
    return SetFileInformationByHandle(handle_, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

void OutputFile::rewind(uint64_t offset) {
    if (offset >= flushed_) {
        buffer_.resize(static_cast<size_t>(offset - flushed_));
        return;
    }
    buffer_.clear();
    seek(offset);
    if (!SetEndOfFile(handle_))
        failWrite(GetLastError());
    flushed_ = offset;
}

void OutputFile::flushToDisk() {
    flush();
    if (!FlushFileBuffers(handle_))
        failWrite(GetLastError());
}

bool OutputFile::readAt(uint64_t offset, void* buffer, size_t length) {
    return ReadFileAt(handle_, offset, buffer, length);
}

DWORD OutputFile::keepAs(const std::wstring& folder, const std::wstring& fileName) {
    std::wstring target = folder + fileName;
    if (handle_ != INVALID_HANDLE_VALUE) {
        if (deleteOnClose_ && !setDeleteOnClose(false))
            return GetLastError();
        // The full path: a bare name would be taken relative to the current folder, not the file's.
        std::vector<char> block(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
        auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(block.data());
        rename->ReplaceIfExists = FALSE;
        rename->RootDirectory = nullptr;
        rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
        std::copy(target.begin(), target.end(), rename->FileName);
        if (SetFileInformationByHandle(handle_, FileRenameInfo, rename,
                                       static_cast<DWORD>(block.size()))) {
            CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
            path_ = target;
            return 0;
        }
        DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
            if (deleteOnClose_)
                setDeleteOnClose(true);
            return ERROR_ALREADY_EXISTS;
        }
        // Renaming through the handle failed for another reason: close the file and rename it
        // by name, still without replacing.
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        closedUnnamed_ = true;
    }
    if (MoveFileExW(path_.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        closedUnnamed_ = false;
        path_ = target;
        return 0;
    }
    DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : error;
}

void OutputFile::write(const void* data, size_t length) {
    const char* p = static_cast<const char*>(data);
    if (buffer_.size() + length > BufferSize) {
        flush();
        if (length >= BufferSize) {
            checkSpace(length);
            writeRaw(p, length);
            flushed_ += length;
            return;
        }
    }
    buffer_.insert(buffer_.end(), p, p + length);
}

void OutputFile::patch(uint64_t offset, const std::string& bytes) {
    if (offset >= flushed_) {
        std::copy(bytes.begin(), bytes.end(), buffer_.begin() + (offset - flushed_));
        return;
    }
    flush();
    seek(offset);
    writeRaw(bytes.data(), bytes.size());
    seek(flushed_);
}

void OutputFile::discard() {
    if (closedUnnamed_) {
        DeleteFileW(path_.c_str());
        closedUnnamed_ = false;
    }
    if (handle_ == INVALID_HANDLE_VALUE)
        return;
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    if (!deleteOnClose_)
        DeleteFileW(path_.c_str());
}

void OutputFile::flush() {
    if (buffer_.empty())
        return;
    checkSpace(buffer_.size());
    writeRaw(buffer_.data(), buffer_.size());
    flushed_ += buffer_.size();
    buffer_.clear();
}

void OutputFile::writeRaw(const char* p, size_t length) {
    while (length > 0) {
        DWORD n = static_cast<DWORD>(std::min<size_t>(length, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle_, p, n, &written, nullptr) || written == 0)
            failWrite(GetLastError());
        p += written;
        length -= written;
    }
}

void OutputFile::seek(uint64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN))
        failWrite(GetLastError());
}

void OutputFile::checkSpace(size_t length) {
    SpaceGuard::Stop stop = guard_ ? guard_->BeforeWrite(flushed_, length) : SpaceGuard::None;
    if (stop == SpaceGuard::None)
        return;
    SpaceMessage m =
        StopMessage(stop, *guard_, displayPath(path_.substr(0, path_.find_last_of(L'\\') + 1)));
    fail(ExitWriteFailed, m.english, m.shown);
}

void OutputFile::failWrite(DWORD error) {
    // Named by its folder: the temporary file's name means nothing to the user and is gone.
    std::wstring folder = displayPath(path_.substr(0, path_.find_last_of(L'\\') + 1));
    fail(ExitWriteFailed,
         L"could not write the archive in \"" + folder + L"\": " + systemMessage(error),
         L"não foi possível gravar o arquivo de backup em \"" + folder + L"\": " +
             systemMessage(error));
}

} // namespace archiver
