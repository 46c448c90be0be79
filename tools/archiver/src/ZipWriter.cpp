// The ZIP writer: takes each file's compressed chunks in order and lays out the archive.
#include "ZipWriter.h"

#include "Compressor.h"
#include "Failure.h"
#include "WinText.h"

#include <algorithm>

namespace archiver {

namespace {

uint64_t ticksOf(const FILETIME& ft) {
    return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// UTC file times to local time, for the MS-DOS time fields. The time zone's offset is asked once
// per quarter of an hour of file times (no zone changes its offset off a quarter hour): files
// copied together share it, and each question costs about 10 microseconds under Wine.
class LocalTimes {
public:
    void fill(const FILETIME& ft, ZipEntry& entry) {
        uint64_t t = ticksOf(ft);
        entry.unixModified = static_cast<int64_t>(t / TicksPerSecond) - 11644473600ll;
        uint64_t quarter = t / (15 * 60 * TicksPerSecond);
        if (!known_ || quarter != quarter_) {
            SYSTEMTIME utc, local;
            FILETIME localTime;
            known_ = FileTimeToSystemTime(&ft, &utc) &&
                     SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) &&
                     SystemTimeToFileTime(&local, &localTime);
            if (!known_)
                return;
            quarter_ = quarter;
            offset_ = static_cast<int64_t>(ticksOf(localTime) - t);
        }
        uint64_t local = t + static_cast<uint64_t>(offset_);
        FILETIME lt{static_cast<DWORD>(local), static_cast<DWORD>(local >> 32)};
        SYSTEMTIME st;
        if (FileTimeToSystemTime(&lt, &st))
            entry.modified =
                toDosDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    }

private:
    static constexpr uint64_t TicksPerSecond = 10000000ull;
    bool known_ = false;
    uint64_t quarter_ = 0;
    int64_t offset_ = 0; // local minus UTC, in 100 ns ticks
};

} // namespace

std::vector<ZipEntry> writeEntries(OutputFile& out, const std::vector<Source>& sources,
                                   const std::vector<Item>& items, const RunSettings& settings,
                                   Progress& progress, RunResult& result) {
    std::vector<ZipEntry> central;
    central.reserve(items.size());
    Compressor compressor(sources, items, settings.threads, settings, progress);
    LocalTimes localTimes;
    auto cancelled = [&] {
        if (progress.cancel)
            fail(ExitCancelled, L"cancelled", L"cancelado");
    };
    for (size_t i = 0; i < items.size(); ++i) {
        cancelled();
        const Item& item = items[i];
        ZipEntry e;
        e.name = itemZipName(sources, item);
        e.directory = item.directory;
        e.externalAttrs = item.attributes & 0x37; // read-only, hidden, system, folder, archive
        e.localHeaderOffset = out.position();
        if (item.directory) {
            localTimes.fill(item.modified, e); // a file's come from its open handle, below
            out.write(localHeader(e, settings.limits));
            central.push_back(std::move(e));
            continue;
        }
        std::wstring path = displayPath(itemPath(sources, item));
        progress.setCurrent(path);
        bool headerWritten = false, kept = true;
        uint64_t done = 0, counted = item.size; // what the progress total holds for this file
        for (;;) {
            Job* taken = compressor.take(progress.cancel);
            if (!taken)
                cancelled();
            Job& job = *taken;
            if (job.outcome == Job::WorkerFailed)
                fail(ExitInternal, job.failure + L" while compressing \"" + path + L"\"",
                     (job.failure == L"out of memory" ? L"memória insuficiente"
                                                      : L"falha na compressão") +
                         std::wstring(L" ao compactar \"") + path + L"\"");
            if (job.outcome == Job::Unreadable) {
                // Nothing of the file stays in the archive: what was written of it goes.
                out.rewind(e.localHeaderOffset);
                progress.bytesDone -= done;
                progress.totalBytes -= counted;
                result.leftOut.push_back(
                    {path, job.opening ? LeftOut::CannotOpen : LeftOut::CannotRead, job.error});
                compressor.release(job);
                kept = false;
                break;
            }
            if (job.first) {
                // The size, time and attributes of the file as opened, not as listed.
                progress.totalBytes += job.size - item.size;
                counted = job.size;
                localTimes.fill(job.modified, e);
                e.externalAttrs = job.attributes & 0x37;
                e.zip64Local = localNeedsZip64(job.size, settings.limits);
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
                if (whole && e.method == MethodStored)
                    out.write(job.input.data(), job.length);
                else
                    out.write(job.output.data(), job.output.size());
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
            bool last = job.last, changed = job.changed;
            compressor.release(job);
            if (!last && done >= ChunkSize)
                crashPoint(settings, L"kill-file");
            if (last) {
                if (changed)
                    result.changed.push_back(path);
                break;
            }
        }
        if (!kept)
            continue;
        if (e.uncompressedSize != done) {
            e.uncompressedSize = done;
            if (!e.zip64Local &&
                (e.compressedSize >= settings.limits.max32 || done >= settings.limits.max32))
                fail(ExitInternal,
                     L"internal error: \"" + path + L"\" grew past the 4 GiB limit of its header",
                     L"erro interno: \"" + path + L"\" passou do limite de 4 GiB do cabeçalho");
            out.patch(e.localHeaderOffset, localHeader(e, settings.limits));
        }
        ++result.files;
        result.bytesIn += done;
        central.push_back(std::move(e));
    }
    return central;
}

void writeCentralDirectory(OutputFile& out, const std::vector<ZipEntry>& central,
                           const std::string& comment, const RunSettings& settings) {
    uint64_t centralOffset = out.position();
    for (size_t i = 0; i < central.size(); ++i) {
        out.write(centralHeader(central[i], settings.limits));
        if (i == central.size() / 2)
            crashPoint(settings, L"kill-central");
    }
    uint64_t centralSize = out.position() - centralOffset;
    out.write(endRecords(central.size(), centralOffset, centralSize, settings.limits, comment));
}

} // namespace archiver
