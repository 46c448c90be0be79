// The ZIP writer: takes each file's compressed chunks in order and lays out the archive.
#include "ZipWriter.h"

#include "Compressor.h"
#include "Failure.h"
#include "WinText.h"

#include <algorithm>

namespace archiver {

namespace {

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

} // namespace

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

void writeCentralDirectory(OutputFile& out, const std::vector<ZipEntry>& central,
                           const ZipLimits& limits) {
    uint64_t centralOffset = out.position();
    for (const ZipEntry& e : central)
        out.write(centralHeader(e, limits));
    uint64_t centralSize = out.position() - centralOffset;
    out.write(endRecords(central.size(), centralOffset, centralSize, limits));
}

} // namespace archiver
