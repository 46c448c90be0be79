// The ZIP writer: takes each file's compressed chunks in order and lays out the archive.
#include "core/zip/ZipWriter.h"

#include "core/Checkpoint.h"
#include "core/Text.h"
#include "core/zip/Compressor.h"
#include "core/zip/EntryWriter.h"

#include <algorithm>
#include <cstddef>
#include <chrono>
#include <functional>
#include <utility>

namespace archiver {

namespace {

// An entry whose data is copied from the earlier archive; its header is the file's as listed.
// The progress moves with the copy, which a cancel stops between pieces; `moved` is told after
// each piece.
ZipEntry CopyEntry(ArchiveOutput& out, StoredEntries& earlier, const StoredData& from,
                   std::string name, const FileInfo& listed, EntryTimes& times,
                   const ZipLimits& limits, Progress& progress,
                   const std::function<void()>& moved) {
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
        moved();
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

// The order in which the compressor meets the files: first those it alone can give, in the
// listing's order; then those the earlier archive holds, the least compressible first. The writer
// copies those from the other end, the most compressible first, so each side starts where it
// gains most over the other: compressing a photo again costs little more than reading it, while a
// text that deflate shrank fourfold costs four bytes compressed for each byte copied.
std::vector<std::size_t> CompressionOrder(const std::vector<Item>& items,
                                          const std::vector<StoredData>& from,
                                          std::size_t& shared) {
    std::vector<std::size_t> order, taken;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!items[i].directory)
            (!from.empty() && from[i].taken ? taken : order).push_back(i);
    shared = order.size();
    auto ratio = [&](std::size_t i) {
        return from[i].uncompressedSize == 0 ? 1.0
                                             : static_cast<double>(from[i].compressedSize) /
                                                   static_cast<double>(from[i].uncompressedSize);
    };
    // Files of about the same ratio (to a twentieth) go in the earlier archive's order
    // backwards, so that the copying, which takes them from the list's end, reads them forwards:
    // small entries that follow one another there then come in one read of the archive.
    auto band = [&](std::size_t i) { return static_cast<int>(ratio(i) * 20); };
    std::stable_sort(taken.begin(), taken.end(), [&](std::size_t a, std::size_t b) {
        if (band(a) != band(b))
            return band(a) > band(b);
        return from[a].localHeaderOffset > from[b].localHeaderOffset;
    });
    order.insert(order.end(), taken.begin(), taken.end());
    return order;
}

} // namespace

std::vector<ZipEntry> WriteEntries(ArchiveOutput& out, const std::vector<Source>& sources,
                                   const std::vector<Item>& items, FileSystem& files, Clock& clock,
                                   const ErrorText& errorText, const ZipSettings& settings,
                                   Progress& progress, WrittenFiles& written, ReusePlan* reuse) {
    static const std::vector<StoredData> none;
    const std::vector<StoredData>& from = reuse && reuse->earlier ? reuse->from : none;
    // A file the earlier archive holds is copied from there or compressed again (see SharePlan):
    // the writer copies one whenever no compressed data is ready for it, and the compressor takes
    // one when it would finish it before the copying came to it. Where the destination is slower
    // than the compressors (a USB stick, a share) they keep it busy and little is copied; where it
    // is faster, most is.
    std::size_t shared = 0;
    const std::vector<std::size_t> order = CompressionOrder(items, from, shared);
    std::vector<Item> toCompress;
    toCompress.reserve(order.size());
    for (std::size_t i : order)
        toCompress.push_back(items[i]);
    std::vector<std::uint64_t> sourceBytes, copyBytes;
    std::vector<bool> storedBefore;
    for (std::size_t k = 0; k < order.size(); ++k) {
        sourceBytes.push_back(items[order[k]].info.size);
        if (k >= shared) {
            copyBytes.push_back(from[order[k]].compressedSize);
            // Deflate kept its chunks as they were: stored, or deflated to no gain.
            const StoredData& was = from[order[k]];
            storedBefore.push_back(was.method == MethodStored ||
                                   was.compressedSize >= was.uncompressedSize);
        }
    }
    SharePlan plan(shared, sourceBytes, copyBytes, storedBefore, SharePlan::Clock::now());
    Compressor compressor(sources, toCompress, files, settings, progress, &plan);
    // What the writer sends through the destination, and how long it takes: the compressed
    // entries it writes, the entries it copies (each byte read and written); the time it waits
    // for the compressor is not the destination's.
    SharePlan::Work work = SharePlan::Writes;
    std::uint64_t mark = out.Position(), wrote = 0, copied = 0;
    auto account = [&]() {
        const std::uint64_t at = out.Position();
        if (at > mark)
            (work == SharePlan::Writes ? wrote : copied) += at - mark;
        mark = at;
        plan.Wrote(wrote);
        plan.Copied(copied);
    };
    auto begin = [&](SharePlan::Work next) {
        account();
        work = next;
        plan.WriterWorks(SharePlan::Clock::now(), next);
    };
    // Waits for the compressor by `wait`, the time not counted as the writer's work; gives the
    // job it got and how long it waited.
    auto idle = [&](auto wait) {
        account();
        const auto since = SharePlan::Clock::now();
        plan.WriterWaits(since);
        Job* job = wait();
        begin(SharePlan::Writes);
        return std::make_pair(job, SharePlan::Clock::now() - since);
    };
    auto take = [&]() {
        if (Job* job = compressor.TryTake())
            return job;
        return idle([&] { return compressor.Take(progress.cancel); }).first;
    };
    EntryTimes times(clock);
    EntryWriter writer(out, times, settings.limits);
    auto cancelled = [&] {
        if (progress.cancel)
            throw failed::Cancelled();
    };
    // The entries by the item they are of: the central directory lists them in the listing's
    // order, whatever order their data went out in.
    std::vector<ZipEntry> central(items.size());
    std::vector<char> kept(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].directory) {
            cancelled();
            central[i] = writer.Folder(ItemZipName(sources, items[i]), items[i].info);
            kept[i] = true;
        }
    }

    std::size_t copyNext = order.size(); // the copying side's end of the shared items
    auto copyOne = [&]() {
        while (copyNext > shared) {
            const std::size_t k = --copyNext;
            if (!plan.Claim(k, SharePlan::Copying))
                continue;
            plan.CopyingFrom(k);
            compressor.Wake(); // a reader waiting on this item, or on the rates, asks again
            const std::size_t index = order[k];
            const Item& item = items[index];
            progress.SetCurrent(DisplayPath(ItemPath(sources, item)));
            begin(SharePlan::Copies);
            central[index] = CopyEntry(out, *reuse->earlier, from[index],
                                       ItemZipName(sources, item), item.info, times,
                                       settings.limits, progress, account);
            begin(SharePlan::Writes);
            kept[index] = true;
            ++written.files;
            ++written.takenFiles;
            ++written.copiedFiles;
            written.bytesIn += item.info.size;
            written.takenBytes += item.info.size;
            return true;
        }
        return false;
    };

    // One file's chunks from the compressor, from the first, `job`.
    auto compressed = [&](Job* job) {
        const std::size_t index = order[job->item];
        const Item& item = items[index];
        std::wstring path = DisplayPath(ItemPath(sources, item));
        progress.SetCurrent(path);
        writer.Begin(ItemZipName(sources, item));
        FileInfo opened = item.info;
        bool stable = false;
        std::uint64_t counted = item.info.size; // what the progress total holds for this file
        for (;;) {
            if (job->outcome == Job::WorkerFailed)
                throw failed::CompressionFailed(job->outOfMemory, path);
            if (job->outcome == Job::Unreadable) {
                // Nothing of the file stays in the archive: what was written of it goes.
                writer.Abandon();
                progress.bytesDone -= writer.BytesIn();
                progress.totalBytes -= counted;
                written.leftOut.push_back({path,
                                           job->opening ? LeftOut::CannotOpen : LeftOut::CannotRead,
                                           job->error, errorText(job->error)});
                compressor.Release(*job);
                return;
            }
            if (job->first) {
                // The total counts the file as opened, not as listed.
                progress.totalBytes += job->opened.size - item.info.size;
                counted = job->opened.size;
                opened = job->opened;
            }
            writer.Add(*job);
            account();
            progress.bytesDone += job->length;
            bool last = job->last, changed = job->changed;
            compressor.Release(*job);
            if (last) {
                if (changed)
                    written.changed.push_back(path);
                stable = ReadStable(item.info, opened, changed, reuse ? reuse->runStartTicks : 0);
                break;
            }
            if (writer.BytesIn() >= ChunkSize)
                Pass(Checkpoint::InsideFile);
            // Heard between two chunks even when the rest of the file is compressed already:
            // Take hands over a finished chunk without looking at the request.
            cancelled();
            job = take();
            if (!job)
                cancelled();
        }
        ++written.files;
        written.bytesIn += writer.BytesIn();
        central[index] = writer.Finish(path);
        const ZipEntry& e = central[index];
        if (!from.empty() && from[index].taken && e.crc == from[index].crc &&
            e.uncompressedSize == from[index].uncompressedSize) {
            ++written.takenFiles;
            written.takenBytes += e.uncompressedSize;
        }
        central[index].recordOf = &item.info;
        central[index].recordStable = stable && reuse;
        kept[index] = true;
    };

    // With nothing compressed ready, the writer asks the plan whether to copy the next shared
    // file or to wait for the compressor; it waits a moment at a time, asking again, and copies
    // when the compressor's next file can only come after a copy (its reader waits for the
    // copying to come, or has ended). While the measures are not there, it looks again for a
    // tenth of a second in all, then copies.
    SharePlan::Clock::duration looked{};
    for (std::size_t left = order.size(); left > 0; --left) {
        cancelled();
        Job* job = compressor.TryTake();
        bool copy = false;
        for (;;) {
            // The files the compressor has claimed are behind the copying's end already.
            while (copyNext > shared && plan.Of(copyNext - 1) == SharePlan::Compressing)
                --copyNext;
            if (job || copyNext == shared || copy)
                break;
            SharePlan::Move move = plan.WriterMove(copyNext - 1, SharePlan::Clock::now());
            if (move == SharePlan::LookAgain && looked >= std::chrono::milliseconds(100))
                move = SharePlan::CopyIt;
            if (move == SharePlan::AwaitCompressor && compressor.OnlyAfterACopy())
                move = SharePlan::CopyIt;
            copy = move == SharePlan::CopyIt;
            if (!copy) {
                const std::uint32_t ms = move == SharePlan::LookAgain ? 5 : 20;
                const auto [got, took] = idle([&] { return compressor.TakeWithin(ms); });
                job = got;
                if (move == SharePlan::LookAgain)
                    looked += took;
                cancelled();
            }
        }
        if (copy && copyOne())
            continue;
        if (!job)
            job = take();
        if (!job)
            cancelled();
        compressed(job);
    }

    std::size_t n = 0;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (kept[i] && n++ != i)
            central[n - 1] = std::move(central[i]);
    central.resize(n);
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
