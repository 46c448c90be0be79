/*
 * Writes ZIP entries to the output from file metadata and compressed chunks. A file goes through
 * Begin, Add for its chunks, then Finish or Abandon, while a folder takes one call. The header
 * goes out before later chunks are known, so Add gathers the CRC and sizes and Finish rewrites the
 * header in place where needed. The time conversion keeps its last zone offset from one entry to
 * the next.
 */
#include "core/zip/EntryWriter.h"

#include "core/zip/ChunkDeflater.h"
#include "core/Outcome.h"

namespace archiver {

namespace {

constexpr std::int64_t TicksPerSecond = 10000000;
constexpr std::int64_t UnixEpochSeconds = 11644473600; // 1601-01-01 to 1970-01-01

// Rounds down where `/` rounds toward zero, so times before an epoch fall in the right day:
// FloorDiv(-1, 86400) is -1, not 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    // Counts from 0000-03-01, so a leap day ends its year: day 0 gives era 4, yoe 369, doy 306 and
    // mp 10, hence 1 January 1970.
    z += 719468;
    const std::int64_t era = FloorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

} // namespace

void EntryTimes::Fill(const FileInfo& info, ZipEntry& entry) {
    entry.times = {info.modified, info.accessed, info.created};
    const std::int64_t t = info.modified;
    std::int64_t quarter = FloorDiv(t, 15 * 60 * TicksPerSecond);
    // A failed lookup leaves known_ false, so the next file asks again and this entry's `modified`
    // stays untouched.
    if (!known_ || quarter != quarter_) {
        known_ = t >= 0 && clock_.LocalOffset(t, offset_);
        if (!known_)
            return;
        quarter_ = quarter;
    }
    std::int64_t local = t + offset_;
    if (local < 0)
        return; // before 1601: no calendar time, as the system says
    std::int64_t seconds = local / TicksPerSecond - UnixEpochSeconds;
    int year, month, day;
    CivilFromDays(FloorDiv(seconds, 86400), year, month, day);
    if (year > 30827)
        return; // past the system's calendar
    std::int64_t inDay = seconds - FloorDiv(seconds, 86400) * 86400;
    entry.modified = ToDosDateTime(year, month, day, static_cast<int>(inDay / 3600),
                                   static_cast<int>(inDay / 60 % 60), static_cast<int>(inDay % 60));
}

ZipEntry EntryWriter::Folder(std::string name, const FileInfo& info) {
    ZipEntry e;
    e.name = std::move(name);
    e.directory = true;
    e.externalAttrs = info.attributes & StoredAttributes;
    e.localHeaderOffset = out_.Position();
    times_.Fill(info, e);
    out_.Write(LocalHeader(e, limits_));
    return e;
}

void EntryWriter::Begin(std::string name) {
    entry_ = ZipEntry{};
    entry_.name = std::move(name);
    entry_.localHeaderOffset = out_.Position();
    headerWritten_ = false;
    done_ = 0;
}

void EntryWriter::Add(const Chunk& chunk) {
    if (chunk.first) {
        // The size, time and attributes of the file as opened, not as listed.
        times_.Fill(chunk.opened, entry_);
        entry_.externalAttrs = chunk.opened.attributes & StoredAttributes;
        // Settled before the header goes out: its length cannot change once data follows it.
        entry_.zip64Local = LocalNeedsZip64(chunk.opened.size, limits_);
    }
    if (!headerWritten_) {
        entry_.method = chunk.method;
        entry_.crc = chunk.crc;
        entry_.compressedSize = chunk.output.size();
        // With more chunks to come the size stays 0, and its mismatch with done_ makes Finish
        // patch the header.
        if (chunk.last)
            entry_.uncompressedSize = chunk.length; // known in full: no patch needed
        out_.Write(LocalHeader(entry_, limits_));
        headerWritten_ = true;
    } else {
        // Joining two CRCs needs the uncompressed length of the chunk being appended.
        entry_.crc = Crc32Combine(entry_.crc, chunk.crc, chunk.length);
        entry_.compressedSize += chunk.output.size();
    }
    out_.Write(chunk.output.data(), chunk.output.size());
    done_ += chunk.length;
}

void EntryWriter::Abandon() {
    out_.Rewind(entry_.localHeaderOffset);
}

ZipEntry EntryWriter::Finish(const std::wstring& displayPath) {
    if (entry_.uncompressedSize != done_) {
        entry_.uncompressedSize = done_;
        // Without ZIP64 fields the header cannot hold a size that reaches the limit, and adding
        // them now would overrun the data behind it.
        if (!entry_.zip64Local &&
            (entry_.compressedSize >= limits_.max32 || done_ >= limits_.max32))
            throw failed::HeaderLimit(displayPath);
        out_.Patch(entry_.localHeaderOffset, LocalHeader(entry_, limits_));
    }
    return std::move(entry_);
}

} // namespace archiver
