// The ZIP writer: takes each file's compressed chunks in order and lays out the archive.
#include "core/zip/ZipWriter.h"

#include "core/Checkpoint.h"
#include "core/zip/Compressor.h"
#include "core/zip/EntryWriter.h"
#include "core/Text.h"

namespace archiver {

std::vector<ZipEntry> WriteEntries(ArchiveOutput& out, const std::vector<Source>& sources,
                                   const std::vector<Item>& items, FileSystem& files, Clock& clock,
                                   const ErrorText& errorText, const ZipSettings& settings,
                                   Progress& progress, RunResult& result) {
    std::vector<ZipEntry> central;
    central.reserve(items.size());
    Compressor compressor(sources, items, files, settings, progress);
    EntryTimes times(clock);
    EntryWriter writer(out, times, settings.limits);
    auto cancelled = [&] {
        if (progress.cancel)
            throw failed::Cancelled();
    };
    for (const Item& item : items) {
        cancelled();
        if (item.directory) {
            central.push_back(writer.Folder(ItemZipName(sources, item), item.info));
            continue;
        }
        std::wstring path = DisplayPath(ItemPath(sources, item));
        progress.SetCurrent(path);
        writer.Begin(ItemZipName(sources, item));
        bool kept = true;
        std::uint64_t counted = item.info.size; // what the progress total holds for this file
        for (;;) {
            Job* taken = compressor.Take(progress.cancel);
            if (!taken)
                cancelled();
            Job& job = *taken;
            if (job.outcome == Job::WorkerFailed)
                throw failed::CompressionFailed(job.failure, path);
            if (job.outcome == Job::Unreadable) {
                // Nothing of the file stays in the archive: what was written of it goes.
                writer.Abandon();
                progress.bytesDone -= writer.BytesIn();
                progress.totalBytes -= counted;
                result.leftOut.push_back({path,
                                          job.opening ? LeftOut::CannotOpen : LeftOut::CannotRead,
                                          job.error, errorText(job.error)});
                compressor.Release(job);
                kept = false;
                break;
            }
            if (job.first) {
                // The total counts the file as opened, not as listed.
                progress.totalBytes += job.opened.size - item.info.size;
                counted = job.opened.size;
            }
            writer.Add(job);
            progress.bytesDone += job.length;
            bool last = job.last, changed = job.changed;
            compressor.Release(job);
            if (!last && writer.BytesIn() >= ChunkSize)
                Pass(Checkpoint::InsideFile);
            if (last) {
                if (changed)
                    result.changed.push_back(path);
                break;
            }
        }
        if (!kept)
            continue;
        ++result.files;
        result.bytesIn += writer.BytesIn();
        central.push_back(writer.Finish(path));
    }
    return central;
}

void WriteCentralDirectory(ArchiveOutput& out, const std::vector<ZipEntry>& central,
                           const std::string& comment, const ZipSettings& settings) {
    std::uint64_t centralOffset = out.Position();
    for (std::size_t i = 0; i < central.size(); ++i) {
        out.Write(CentralHeader(central[i], settings.limits));
        if (i == central.size() / 2)
            Pass(Checkpoint::CentralDirectory);
    }
    std::uint64_t centralSize = out.Position() - centralOffset;
    out.Write(EndRecords(central.size(), centralOffset, centralSize, settings.limits, comment));
}

} // namespace archiver
