// The ZIP writer: takes each file's compressed chunks in order and lays out the archive.
#include "core/zip/ZipWriter.h"

#include "core/Checkpoint.h"
#include "core/Text.h"
#include "core/zip/Compressor.h"
#include "core/zip/EntryWriter.h"

#include <algorithm>

namespace archiver {

namespace {

// An entry whose data is copied from the earlier archive; its header is the file's as listed.
// The progress moves with the copy, which a cancel stops between pieces.
ZipEntry CopyEntry(ArchiveOutput& out, StoredEntries& earlier, const StoredData& from,
                   std::string name, const FileInfo& listed, EntryTimes& times,
                   const ZipLimits& limits, Progress& progress) {
    ZipEntry e;
    e.name = std::move(name);
    e.method = from.method;
    e.crc = from.crc;
    e.compressedSize = from.compressedSize;
    e.uncompressedSize = from.uncompressedSize;
    e.externalAttrs = listed.attributes & StoredAttributes;
    e.zip64Local = from.compressedSize >= limits.max32 || from.uncompressedSize >= limits.max32;
    e.localHeaderOffset = out.Position();
    times.Fill(listed, e);
    out.Write(LocalHeader(e, limits));
    std::uint64_t counted = 0; // of the file's size
    auto copied = [&](std::uint64_t bytes) {
        if (progress.cancel)
            throw failed::Cancelled();
        // The file's bytes in proportion to its compressed ones.
        std::uint64_t now = static_cast<std::uint64_t>(static_cast<double>(listed.size) *
                                                       static_cast<double>(bytes) /
                                                       static_cast<double>(from.compressedSize));
        now = std::min(now, listed.size); // never less than before: `bytes` only grows
        progress.bytesDone += now - counted;
        counted = now;
    };
    if (!earlier.CopyData(e.name, from, out, copied)) {
        out.Rewind(e.localHeaderOffset);
        progress.bytesDone -= counted;
        throw EarlierDamaged{};
    }
    progress.bytesDone += listed.size - counted;
    e.recordOf = &listed;
    e.recordStable = true;
    return e;
}

} // namespace

std::vector<ZipEntry> WriteEntries(ArchiveOutput& out, const std::vector<Source>& sources,
                                   const std::vector<Item>& items, FileSystem& files, Clock& clock,
                                   const ErrorText& errorText, const ZipSettings& settings,
                                   Progress& progress, WrittenFiles& written, ReusePlan* reuse) {
    std::vector<ZipEntry> central;
    central.reserve(items.size());
    // The files taken from the earlier archive are never opened: the compressor gets the others.
    static const std::vector<StoredData> none;
    const std::vector<StoredData>& from = reuse && reuse->earlier ? reuse->from : none;
    std::vector<Item> toCompress;
    if (!from.empty())
        for (std::size_t i = 0; i < items.size(); ++i)
            if (!items[i].directory && !from[i].taken)
                toCompress.push_back(items[i]);
    Compressor compressor(sources,
                          from.empty() ? items : static_cast<const std::vector<Item>&>(toCompress),
                          files, settings, progress);
    EntryTimes times(clock);
    EntryWriter writer(out, times, settings.limits);
    auto cancelled = [&] {
        if (progress.cancel)
            throw failed::Cancelled();
    };
    for (std::size_t index = 0; index < items.size(); ++index) {
        const Item& item = items[index];
        cancelled();
        if (item.directory) {
            central.push_back(writer.Folder(ItemZipName(sources, item), item.info));
            continue;
        }
        std::wstring path = DisplayPath(ItemPath(sources, item));
        progress.SetCurrent(path);
        if (!from.empty() && from[index].taken) {
            central.push_back(CopyEntry(out, *reuse->earlier, from[index],
                                        ItemZipName(sources, item), item.info, times,
                                        settings.limits, progress));
            ++written.files;
            ++written.takenFiles;
            written.bytesIn += item.info.size;
            written.takenBytes += item.info.size;
            continue;
        }
        writer.Begin(ItemZipName(sources, item));
        FileInfo opened = item.info;
        bool kept = true, stable = false;
        std::uint64_t counted = item.info.size; // what the progress total holds for this file
        for (;;) {
            // Heard between two chunks even when the rest of the file is compressed already:
            // Take hands over a finished chunk without looking at the request.
            cancelled();
            Job* taken = compressor.Take(progress.cancel);
            if (!taken)
                cancelled();
            Job& job = *taken;
            if (job.outcome == Job::WorkerFailed)
                throw failed::CompressionFailed(job.outOfMemory, path);
            if (job.outcome == Job::Unreadable) {
                // Nothing of the file stays in the archive: what was written of it goes.
                writer.Abandon();
                progress.bytesDone -= writer.BytesIn();
                progress.totalBytes -= counted;
                written.leftOut.push_back({path,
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
                opened = job.opened;
            }
            writer.Add(job);
            progress.bytesDone += job.length;
            bool last = job.last, changed = job.changed;
            compressor.Release(job);
            if (!last && writer.BytesIn() >= ChunkSize)
                Pass(Checkpoint::InsideFile);
            if (last) {
                if (changed)
                    written.changed.push_back(path);
                stable = ReadStable(item.info, opened, changed, reuse ? reuse->runStartTicks : 0);
                break;
            }
        }
        if (!kept)
            continue;
        ++written.files;
        written.bytesIn += writer.BytesIn();
        central.push_back(writer.Finish(path));
        central.back().recordOf = &item.info;
        central.back().recordStable = stable && reuse;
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
