#include "Archiver.h"

#include "ArchiveName.h"
#include "ChunkDeflater.h"
#include "WinText.h"

#include <windows.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

namespace archiver {

namespace {

constexpr uint32_t ChunkSize = 1u << 20;

struct Failure {
    int code;
    std::wstring message;
};

[[noreturn]] void fail(int code, std::wstring message) {
    throw Failure{code, std::move(message)};
}

struct Source {
    std::wstring path;   // \\?\ form
    std::string zipName; // top entry name, UTF-8
    bool directory = false;
    WIN32_FILE_ATTRIBUTE_DATA info{};
};

struct Item {
    uint32_t source = 0;
    std::wstring relative; // below the source, '\' separated; empty for the source itself
    bool directory = false;
    uint64_t size = 0;
    FILETIME modified{};
    DWORD attributes = 0;
};

std::wstring itemPath(const std::vector<Source>& sources, const Item& item) {
    const std::wstring& root = sources[item.source].path;
    return item.relative.empty() ? root : root + L"\\" + item.relative;
}

std::string itemZipName(const std::vector<Source>& sources, const Item& item) {
    std::string name = sources[item.source].zipName;
    if (!item.relative.empty()) {
        std::string rel = toUtf8(item.relative);
        std::replace(rel.begin(), rel.end(), '\\', '/');
        name += "/" + rel;
    }
    if (item.directory)
        name += "/";
    return name;
}

uint64_t fileSize(const WIN32_FIND_DATAW& d) {
    return (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

// ---- Listing the sources ----

void listFolder(const std::vector<Source>& sources, uint32_t source, const std::wstring& relative,
                std::vector<Item>& items, Progress& progress) {
    std::wstring folder =
        relative.empty() ? sources[source].path : sources[source].path + L"\\" + relative;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES)
            return;
        fail(ExitReadFailed, L"could not read the folder \"" + displayPath(folder) + L"\": " +
                                 systemMessage(error));
    }
    std::vector<WIN32_FIND_DATAW> entries;
    do {
        if (wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L"..") != 0)
            entries.push_back(data);
    } while (FindNextFileW(find, &data));
    DWORD error = GetLastError();
    FindClose(find);
    if (error != ERROR_NO_MORE_FILES)
        fail(ExitReadFailed, L"could not read the folder \"" + displayPath(folder) + L"\": " +
                                 systemMessage(error));
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return wcscmp(a.cFileName, b.cFileName) < 0; });
    for (const auto& e : entries) {
        if (progress.cancel)
            fail(ExitCancelled, L"cancelled");
        Item item;
        item.source = source;
        item.relative = relative.empty() ? e.cFileName : relative + L"\\" + e.cFileName;
        item.directory = (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        item.size = item.directory ? 0 : fileSize(e);
        item.modified = e.ftLastWriteTime;
        item.attributes = e.dwFileAttributes;
        items.push_back(item);
        if (item.directory) {
            // A junction or link is kept as a folder entry; following it could loop. The local
            // copy is passed, not items.back(), which moves as the list grows.
            if (!(e.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                listFolder(sources, source, item.relative, items, progress);
        } else {
            progress.totalBytes += item.size;
            ++progress.filesListed;
        }
    }
}

// ---- The archive file ----

class OutputFile {
public:
    explicit OutputFile(std::wstring path) : path_(std::move(path)) {}
    ~OutputFile() { discard(); }

    bool create(DWORD& error) {
        handle_ = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        error = GetLastError();
        buffer_.reserve(BufferSize);
        return handle_ != INVALID_HANDLE_VALUE;
    }
    uint64_t position() const { return flushed_ + buffer_.size(); }

    void write(const void* data, size_t length) {
        const char* p = static_cast<const char*>(data);
        if (buffer_.size() + length > BufferSize) {
            flush();
            if (length >= BufferSize) {
                writeRaw(p, length);
                flushed_ += length;
                return;
            }
        }
        buffer_.insert(buffer_.end(), p, p + length);
    }
    void write(const std::string& bytes) { write(bytes.data(), bytes.size()); }

    // Overwrites bytes written earlier, in the buffer if they are still there.
    void patch(uint64_t offset, const std::string& bytes) {
        if (offset >= flushed_) {
            std::copy(bytes.begin(), bytes.end(), buffer_.begin() + (offset - flushed_));
            return;
        }
        flush();
        seek(offset);
        writeRaw(bytes.data(), bytes.size());
        seek(flushed_);
    }

    // Makes the data durable and closes the file, keeping it.
    void finish() {
        flush();
        if (!FlushFileBuffers(handle_))
            failWrite(GetLastError());
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }
    // Closes and deletes an unfinished file.
    void discard() {
        if (handle_ == INVALID_HANDLE_VALUE)
            return;
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        DeleteFileW(path_.c_str());
    }
    const std::wstring& path() const { return path_; }

private:
    static constexpr size_t BufferSize = 1u << 20;

    void flush() {
        if (buffer_.empty())
            return;
        writeRaw(buffer_.data(), buffer_.size());
        flushed_ += buffer_.size();
        buffer_.clear();
    }
    void writeRaw(const char* p, size_t length) {
        while (length > 0) {
            DWORD n = static_cast<DWORD>(std::min<size_t>(length, 1u << 30));
            DWORD written = 0;
            if (!WriteFile(handle_, p, n, &written, nullptr) || written == 0)
                failWrite(GetLastError());
            p += written;
            length -= written;
        }
    }
    void seek(uint64_t offset) {
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(offset);
        if (!SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN))
            failWrite(GetLastError());
    }
    [[noreturn]] void failWrite(DWORD error) {
        fail(ExitWriteFailed, L"could not write the archive \"" + displayPath(path_) + L"\": " +
                                  systemMessage(error));
    }

    std::wstring path_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::vector<char> buffer_;
    uint64_t flushed_ = 0;
};

// ---- Compression on worker threads ----

// Win32 slim locks and condition variables. Under Wine they stay inside the process, whereas the
// threading library's own ones use kernel objects, a wineserver round trip on every wait and wake.
class Lock {
public:
    void lock() { AcquireSRWLockExclusive(&lock_); }
    void unlock() { ReleaseSRWLockExclusive(&lock_); }
    SRWLOCK* native() { return &lock_; }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
};

class Condition {
public:
    // `lock` must be held.
    template <class Predicate> void wait(Lock& lock, Predicate ready) {
        while (!ready())
            SleepConditionVariableSRW(&condition_, lock.native(), INFINITE, 0);
    }
    void notifyOne() { WakeConditionVariable(&condition_); }
    void notifyAll() { WakeAllConditionVariable(&condition_); }

private:
    CONDITION_VARIABLE condition_ = CONDITION_VARIABLE_INIT;
};

struct Job {
    enum State { Free, Queued, Done };
    State state = Free;
    size_t item = 0;
    uint64_t offset = 0;
    uint32_t length = 0;
    bool last = false;
    size_t dictionaryLength = 0;
    std::vector<uint8_t> input; // dictionary, then the chunk
    std::vector<uint8_t> output;
    uint32_t crc = 0;
    DWORD error = 0; // non-zero: open or read failed
    bool opening = false;
    bool shortRead = false;
};

class Compressor {
public:
    Compressor(const std::vector<Source>& sources, const std::vector<Item>& items, int threads,
               int level)
        : sources_(sources), items_(items), jobs_(static_cast<size_t>(threads) * 2 + 2) {
        for (int i = 0; i < threads; ++i)
            workers_.emplace_back([this, level] { work(level); });
    }
    ~Compressor() {
        {
            std::lock_guard<Lock> lock(mutex_);
            stop_ = true;
        }
        queued_.notifyAll();
        for (auto& t : workers_)
            t.join();
    }

    // Jobs are handed out in order: one per chunk of each non-empty file.
    void fill() {
        while (nextJob_ < taken_ + jobs_.size() && nextItem_ < items_.size()) {
            const Item& item = items_[nextItem_];
            if (item.directory || item.size == 0) {
                ++nextItem_;
                continue;
            }
            Job& job = jobs_[nextJob_ % jobs_.size()];
            job.item = nextItem_;
            job.offset = nextOffset_;
            job.length =
                static_cast<uint32_t>(std::min<uint64_t>(ChunkSize, item.size - nextOffset_));
            job.last = nextOffset_ + job.length == item.size;
            {
                std::lock_guard<Lock> lock(mutex_);
                job.state = Job::Queued;
                queue_.push_back(&job);
            }
            queued_.notifyOne();
            ++nextJob_;
            nextOffset_ += job.length;
            if (job.last) {
                ++nextItem_;
                nextOffset_ = 0;
            }
        }
    }

    // The next job in order, once compressed; release() it after use.
    Job& take() {
        fill();
        Job& job = jobs_[taken_ % jobs_.size()];
        std::lock_guard<Lock> lock(mutex_);
        done_.wait(mutex_, [&] { return job.state == Job::Done; });
        return job;
    }
    void release(Job& job) {
        {
            std::lock_guard<Lock> lock(mutex_);
            job.state = Job::Free;
        }
        ++taken_;
        fill();
    }

private:
    void work(int level) {
        std::unique_ptr<ChunkDeflater> deflater;
        try {
            deflater = std::make_unique<ChunkDeflater>(level);
        } catch (...) {
        }
        for (;;) {
            Job* job;
            {
                std::lock_guard<Lock> lock(mutex_);
                queued_.wait(mutex_, [&] { return stop_ || !queue_.empty(); });
                if (stop_)
                    return;
                job = queue_.front();
                queue_.pop_front();
            }
            try {
                if (!deflater)
                    throw std::bad_alloc();
                process(*job, *deflater);
            } catch (...) {
                job->error = ERROR_NOT_ENOUGH_MEMORY;
                job->opening = false;
            }
            {
                std::lock_guard<Lock> lock(mutex_);
                job->state = Job::Done;
            }
            done_.notifyAll();
        }
    }

    void process(Job& job, ChunkDeflater& deflater) {
        job.error = 0;
        job.shortRead = false;
        job.output.clear();
        job.dictionaryLength = static_cast<size_t>(std::min<uint64_t>(DeflateWindow, job.offset));
        size_t want = job.dictionaryLength + job.length;
        job.input.resize(want);
        std::wstring path = itemPath(sources_, items_[job.item]);
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            job.error = GetLastError();
            job.opening = true;
            return;
        }
        job.opening = false;
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(job.offset - job.dictionaryLength);
        size_t got = 0;
        if (at.QuadPart != 0 && !SetFilePointerEx(h, at, nullptr, FILE_BEGIN))
            job.error = GetLastError();
        while (job.error == 0 && got < want) {
            DWORD n = 0;
            if (!ReadFile(h, job.input.data() + got, static_cast<DWORD>(want - got), &n, nullptr)) {
                job.error = GetLastError();
                break;
            }
            if (n == 0) {
                job.shortRead = true;
                break;
            }
            got += n;
        }
        CloseHandle(h);
        if (job.error != 0 || job.shortRead)
            return;
        const uint8_t* data = job.input.data() + job.dictionaryLength;
        job.crc = crc32Of(0, data, job.length);
        deflater.compress(job.input.data(), job.dictionaryLength, data, job.length, job.last,
                          job.output);
    }

    const std::vector<Source>& sources_;
    const std::vector<Item>& items_;
    std::vector<Job> jobs_;
    std::vector<std::thread> workers_;
    Lock mutex_;
    Condition queued_, done_;
    std::deque<Job*> queue_;
    bool stop_ = false;
    uint64_t nextJob_ = 0, taken_ = 0;
    size_t nextItem_ = 0;
    uint64_t nextOffset_ = 0;
};

// ---- Times ----

void fillTimes(const FILETIME& ft, ZipEntry& entry) {
    ULARGE_INTEGER t;
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    entry.unixModified = static_cast<int64_t>(t.QuadPart / 10000000ull) - 11644473600ll;
    SYSTEMTIME utc, local;
    if (FileTimeToSystemTime(&ft, &utc) && SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        entry.modified = toDosDateTime(local.wYear, local.wMonth, local.wDay, local.wHour,
                                       local.wMinute, local.wSecond);
}

// ---- The run ----

std::vector<Source> resolveSources(const Options& options) {
    std::vector<Source> sources;
    for (const std::wstring& given : options.sources) {
        std::wstring path = extendedPath(given);
        // "D:\Dados\" and "D:\Dados" name the same folder; a drive root keeps its separator.
        while (path.size() > 7 && (path.back() == L'\\' || path.back() == L'/') &&
               path[path.size() - 2] != L':')
            path.pop_back();
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (path.empty() || !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
            DWORD error = path.empty() ? ERROR_INVALID_NAME : GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                error == ERROR_BAD_NETPATH || error == ERROR_INVALID_NAME)
                fail(ExitSourceMissing,
                     L"the folder or file to add does not exist: \"" + given + L"\"");
            fail(ExitReadFailed, L"could not read \"" + given + L"\": " + systemMessage(error));
        }
        Source s;
        s.info = data;
        s.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (s.directory && path.back() == L'\\')
            path.pop_back(); // a drive root: "\\?\D:" + "\" + name below it
        s.path = path;
        size_t cut = path.find_last_of(L"\\/");
        std::wstring name = path.substr(cut + 1);
        if (!name.empty() && name.back() == L':')
            name.pop_back(); // "D:" is stored as "D"
        // Two sources with the same last name get distinct top entries.
        std::string zipName = toUtf8(name);
        for (int n = 2;; ++n) {
            bool taken = std::any_of(sources.begin(), sources.end(), [&](const Source& o) {
                return CompareStringOrdinal(fromUtf8(o.zipName).c_str(), -1,
                                            fromUtf8(zipName).c_str(), -1, TRUE) == CSTR_EQUAL;
            });
            if (!taken)
                break;
            zipName = toUtf8(name) + " (" + std::to_string(n) + ")";
        }
        s.zipName = zipName;
        sources.push_back(s);
    }
    return sources;
}

struct Target {
    std::wstring folder; // \\?\ form, ending in '\'
    std::wstring stem;
};

Target resolveTarget(const Options& options) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    LocalTime t{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
    std::wstring dateText = options.hasDateFormat ? formatDate(options.dateFormat, t) : L"";
    ArchiveTarget target;
    std::wstring error;
    if (!resolveArchiveTarget(options.archive, dateText, target, error))
        fail(ExitUsage, error);
    std::wstring folder = extendedPath(target.folder.empty() ? L"." : target.folder);
    DWORD attributes =
        folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        fail(ExitWriteFailed, L"the folder for the archive does not exist: \"" +
                                  (target.folder.empty() ? L"." : target.folder) + L"\"");
    if (folder.back() != L'\\')
        folder += L'\\';
    return {folder, target.stem};
}

void writeEntries(OutputFile& out, const std::vector<Source>& sources,
                  const std::vector<Item>& items, const RunSettings& settings, Progress& progress,
                  std::vector<ZipEntry>& central) {
    int threads = settings.threads > 0
                      ? settings.threads
                      : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    Compressor compressor(sources, items, threads, settings.level);
    central.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        if (progress.cancel)
            fail(ExitCancelled, L"cancelled");
        const Item& item = items[i];
        ZipEntry e;
        e.name = itemZipName(sources, item);
        e.directory = item.directory;
        e.externalAttrs = item.attributes & 0x37; // read-only, hidden, system, folder, archive
        fillTimes(item.modified, e);
        e.localHeaderOffset = out.position();
        if (!item.directory)
            progress.setCurrent(displayPath(itemPath(sources, item)));
        if (item.directory || item.size == 0) {
            out.write(localHeader(e, settings.limits));
            central.push_back(std::move(e));
            continue;
        }
        e.zip64Local = localNeedsZip64(item.size, settings.limits);
        bool headerWritten = false;
        for (uint64_t done = 0; done < item.size;) {
            Job& job = compressor.take();
            if (job.error != 0 || job.shortRead) {
                std::wstring path = displayPath(itemPath(sources, item));
                if (job.shortRead)
                    fail(ExitReadFailed,
                         L"the file \"" + path + L"\" became shorter while it was being read");
                fail(ExitReadFailed, std::wstring(job.opening ? L"could not open the file \""
                                                              : L"could not read the file \"") +
                                         path + L"\": " + systemMessage(job.error));
            }
            if (!headerWritten) {
                // A file read in one chunk is known in full before its header: store it when
                // deflate does not make it smaller.
                bool whole = job.last;
                e.method = MethodDeflated;
                if (whole && job.output.size() >= job.length)
                    e.method = MethodStored;
                if (whole) {
                    e.crc = job.crc;
                    e.uncompressedSize = job.length;
                    e.compressedSize = e.method == MethodStored ? job.length : job.output.size();
                }
                out.write(localHeader(e, settings.limits));
                headerWritten = true;
                if (whole && e.method == MethodStored) {
                    out.write(job.input.data() + job.dictionaryLength, job.length);
                } else {
                    out.write(job.output.data(), job.output.size());
                }
                if (!whole) {
                    e.crc = job.crc;
                    e.compressedSize = job.output.size();
                }
            } else {
                e.crc = crc32Combine(e.crc, job.crc, job.length);
                e.compressedSize += job.output.size();
                out.write(job.output.data(), job.output.size());
            }
            done += job.length;
            progress.bytesDone += job.length;
            bool last = job.last;
            compressor.release(job);
            if (last && done != item.size)
                fail(ExitInternal, L"internal error: chunk plan mismatch");
        }
        if (e.uncompressedSize != item.size) {
            e.uncompressedSize = item.size;
            if (!e.zip64Local && e.compressedSize >= settings.limits.max32)
                fail(ExitInternal, L"internal error: \"" + displayPath(itemPath(sources, item)) +
                                       L"\" grew past the 4 GiB limit of its header");
            out.patch(e.localHeaderOffset, localHeader(e, settings.limits));
        }
        central.push_back(std::move(e));
    }
}

std::wstring temporaryName(const Target& target, int attempt) {
    return target.folder + L"~" + target.stem + L"." + std::to_wstring(GetCurrentProcessId()) +
           L"-" + std::to_wstring(attempt) + L".tmp";
}

} // namespace

RunResult runArchiver(const Options& options, const RunSettings& settings, Progress& progress) {
    RunResult result;
    try {
        // Everything is checked before anything is written.
        Target target = resolveTarget(options);
        std::vector<Source> sources = resolveSources(options);

        std::vector<Item> items;
        for (uint32_t s = 0; s < sources.size(); ++s) {
            const WIN32_FILE_ATTRIBUTE_DATA& data = sources[s].info;
            Item root;
            root.source = s;
            root.directory = sources[s].directory;
            root.size = root.directory
                            ? 0
                            : (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            root.modified = data.ftLastWriteTime;
            root.attributes = data.dwFileAttributes;
            items.push_back(root);
            if (root.directory) {
                listFolder(sources, s, L"", items, progress);
            } else {
                progress.totalBytes += root.size;
                ++progress.filesListed;
            }
        }
        progress.listing = false;

        std::unique_ptr<OutputFile> out;
        for (int attempt = 1; !out; ++attempt) {
            out = std::make_unique<OutputFile>(temporaryName(target, attempt));
            DWORD error = 0;
            if (!out->create(error)) {
                out.reset();
                if (error != ERROR_FILE_EXISTS || attempt > 100)
                    fail(ExitWriteFailed, L"could not create the archive in \"" +
                                              displayPath(target.folder) + L"\": " +
                                              systemMessage(error));
            }
        }

        std::vector<ZipEntry> central;
        writeEntries(*out, sources, items, settings, progress, central);
        uint64_t centralOffset = out->position();
        for (const ZipEntry& e : central)
            out->write(centralHeader(e, settings.limits));
        uint64_t centralSize = out->position() - centralOffset;
        out->write(endRecords(central.size(), centralOffset, centralSize, settings.limits));
        result.bytesOut = out->position();
        out->finish();

        // The final name is taken only by the complete archive, and never replaces a file.
        for (int n = 1;; ++n) {
            std::wstring name = target.folder + numberedArchiveName(target.stem, n);
            if (MoveFileExW(out->path().c_str(), name.c_str(), MOVEFILE_WRITE_THROUGH)) {
                result.archivePath = displayPath(name);
                break;
            }
            DWORD error = GetLastError();
            if ((error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) || n >= 10000) {
                DeleteFileW(out->path().c_str());
                fail(ExitWriteFailed, L"could not name the archive \"" + displayPath(name) +
                                          L"\": " + systemMessage(error));
            }
        }
        for (const Item& item : items)
            result.files += item.directory ? 0 : 1;
        result.bytesIn = progress.totalBytes;
    } catch (const Failure& f) {
        result.exitCode = f.code;
        result.message = f.message;
    } catch (const std::bad_alloc&) {
        result.exitCode = ExitInternal;
        result.message = L"out of memory";
    } catch (const std::exception& e) {
        result.exitCode = ExitInternal;
        result.message = L"internal error: " + fromUtf8(e.what());
    }
    return result;
}

} // namespace archiver
