// Reading the earlier archive: its end records, its central directory, its entries' bytes.
#include "core/space/EarlierArchive.h"

#include "core/ArchiveName.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

namespace archiver {

namespace {

constexpr std::size_t Piece = 1u << 20; // of a taken entry's data, copied at a time

} // namespace

bool EarlierArchive::ReadDirectory() {
    ZipEnd end;
    // A central header takes at least 46 bytes, so a larger count cannot be true. Checking it
    // first keeps a damaged count from driving the reserves below to a huge allocation.
    if (ReadZipEnd(window_, end) != EndProblem::None || end.entries > end.directorySize / 46)
        return false;
    directoryOffset_ = end.directoryOffset;
    entries_.reserve(static_cast<std::size_t>(end.entries));
    layout_.reserve(static_cast<std::size_t>(end.entries));
    CentralDirectory directory(window_, end);
    CentralEntry c;
    CentralDirectory::Status status;
    while ((status = directory.Next(c)) == CentralDirectory::Entry) {
        // Where the entry lies at the least: its local header with the same name, then its data.
        std::uint64_t reach = 30 + c.name.size() + c.fields.compressedSize;
        // Folders and entries without a source record are laid out too, since they also take up
        // room in the file. A sum that would wrap is held at UINT64_MAX, which the check against
        // the directory's offset later marks as not clear.
        layout_.push_back({c.localHeaderOffset,
                           c.localHeaderOffset > UINT64_MAX - reach ? UINT64_MAX
                                                                    : c.localHeaderOffset + reach,
                           true});
        bool file = !c.name.empty() && c.name.back() != '/';
        EarlierEntry e;
        e.attributes = c.externalAttributes;
        // Only files with a present source record become entries that Find can return; the rest
        // keep just their name and attributes.
        if (!file || !ReadSourceRecord(c.extra, c.extraLength, e.record) ||
            !(e.record.flags & EntryRecord::Present)) {
            others_.push_back({std::string(c.name), e.attributes});
            continue;
        }
        StoredData& d = e.data;
        d.localHeaderOffset = c.localHeaderOffset;
        d.compressedSize = c.fields.compressedSize;
        d.uncompressedSize = c.fields.uncompressedSize;
        d.crc = c.fields.crc;
        d.method = c.fields.method;
        d.flags = c.fields.flags;
        // All names share one string. An offset stays valid when that string grows and moves,
        // where a pointer or view would not.
        e.nameAt = names_.size();
        e.nameLength = static_cast<std::uint32_t>(c.name.size());
        names_ += c.name;
        entries_.push_back(e);
    }
    // Anything but a regular end means the directory broke off or is damaged; the whole archive is
    // then refused, not used in part.
    if (status != CentralDirectory::End)
        return false;
    entryCount_ = end.entries;
    entries_.shrink_to_fit();
    names_.shrink_to_fit();
    // Find searches by halves and relies on this order.
    std::sort(
        entries_.begin(), entries_.end(),
        [this](const EarlierEntry& a, const EarlierEntry& b) { return NameOf(a) < NameOf(b); });
    std::sort(others_.begin(), others_.end(),
              [](const OtherEntry& a, const OtherEntry& b) { return a.name < b.name; });
    // An entry that overlaps another, or the central directory, is not where the directory says
    // (a wrong offset, two entries at one place): it is damaged, whatever its local header says.
    std::sort(layout_.begin(), layout_.end(),
              [](const Span& a, const Span& b) { return a.start < b.start; });
    std::uint64_t reached = 0;
    // With spans 0-100 and 80-150 and the directory at 200, the first fails because its end passes
    // the next start, the second because it starts before 100. `reached` keeps the furthest end so
    // far, so one long span also marks later ones that are not its direct neighbours.
    for (std::size_t i = 0; i < layout_.size(); ++i) {
        Span& s = layout_[i];
        std::uint64_t next = i + 1 < layout_.size() ? layout_[i + 1].start : directoryOffset_;
        if (s.start < reached || s.end > next || s.end > directoryOffset_)
            s.clear = false;
        reached = std::max(reached, s.end);
    }
    return true;
}

std::unique_ptr<EarlierArchive> EarlierArchive::Read(std::unique_ptr<StoredArchive> file,
                                                     std::wstring path) {
    std::unique_ptr<EarlierArchive> a(new EarlierArchive(std::move(file), std::move(path)));
    // On failure the half-filled object is destroyed, and the file it owns goes with it.
    if (!a->ReadDirectory())
        return nullptr;
    return a;
}

// Tries the series from newest to oldest and returns the first archive that can be read, or null
// when none can. The full path of each one tried before it goes to `passedOver`. `folder` must end
// with its separator, since names are appended to it directly.
std::unique_ptr<EarlierArchive>
EarlierArchive::NewestOfSeries(BackupFolder& store, const std::wstring& folder,
                               const std::wstring& prefix, const std::wstring& dateFormat,
                               std::vector<std::wstring>& passedOver) {
    std::vector<SeriesArchive> series = ScanSeries(store, folder, prefix, dateFormat);
    // Two runs within one second of the mark are told apart by the number the later one's name
    // got: "b (2).zip" came after "b.zip".
    auto number = [](const std::wstring& name) {
        std::size_t open = name.rfind(L" (");
        // A name without such a number counts as 1, which places "b.zip" just before "b (2).zip"
        // in age.
        if (open == std::wstring::npos || name.size() < open + 7 ||
            name.compare(name.size() - 5, 5, L").zip") != 0)
            return 1l;
        long n = 0;
        for (std::size_t i = open + 2; i < name.size() - 5; ++i) {
            if (name[i] < L'0' || name[i] > L'9')
                return 1l;
            n = n * 10 + (name[i] - L'0');
        }
        return n;
    };
    // Newest first. Comparing numbers puts "b (10).zip" ahead of "b (9).zip", which text order
    // would reverse; the name settles what is still equal.
    std::sort(series.begin(), series.end(), [&](const SeriesArchive& a, const SeriesArchive& b) {
        if (a.madeUtc != b.madeUtc)
            return a.madeUtc > b.madeUtc;
        long na = number(a.name), nb = number(b.name);
        return na != nb ? na > nb : a.name > b.name;
    });
    for (const SeriesArchive& s : series) {
        std::unique_ptr<StoredArchive> file;
        if (store.OpenArchive(folder + s.name, false, file) == 0) {
            // The file is held from here on: what was scanned is what is read.
            if (file->Size() == s.bytes)
                if (auto a = Read(std::move(file), folder + s.name)) {
                    a->series_ = s;
                    return a;
                }
        }
        // Reached when opening, the size check or reading the directory failed.
        passedOver.push_back(folder + s.name);
    }
    return nullptr;
}

// Names must match byte for byte, case included. The pointer leads into entries_, so it must not
// be used after Release.
const EarlierEntry* EarlierArchive::Find(std::string_view name) const {
    auto it = std::lower_bound(
        entries_.begin(), entries_.end(), name,
        [this](const EarlierEntry& e, std::string_view n) { return NameOf(e) < n; });
    return it != entries_.end() && NameOf(*it) == name ? &*it : nullptr;
}

// Swapping with empty temporaries gives the memory back, which clear() need not do. The layout and
// the window stay, so CopyData and Sound still work with a StoredData the caller has copied; Find
// returns null from then on.
void EarlierArchive::Release() {
    std::vector<EarlierEntry>().swap(entries_);
    std::string().swap(names_);
    std::vector<OtherEntry>().swap(others_);
}

bool EarlierArchive::DataStart(std::string_view expected, const StoredData& e,
                               std::uint64_t& start) {
    // Entries that share one offset overlap and are all marked not clear, so looking at the first
    // match is enough.
    auto at = std::lower_bound(
        layout_.begin(), layout_.end(), e.localHeaderOffset,
        [](const Span& s, std::uint64_t offset) { return s.start < offset; });
    if (at == layout_.end() || at->start != e.localHeaderOffset || !at->clear)
        return false;
    // The values from the central directory, against which the local header is checked.
    EntryFields fields;
    fields.flags = e.flags;
    fields.method = e.method;
    fields.crc = e.crc;
    fields.compressedSize = e.compressedSize;
    fields.uncompressedSize = e.uncompressedSize;
    // The entries are taken out of the archive's order: read the header and the data it is
    // likely to have (extra fields of this archiver's size) rather than a whole window.
    constexpr std::uint64_t HeaderRoom = 30 + 64; // the fixed fields, and the extra fields
    window_.Prepare(e.localHeaderOffset,
                    static_cast<std::size_t>(std::min<std::uint64_t>(
                        HeaderRoom + expected.size() + e.compressedSize, ArchiveWindow::Size)));
    LocalCheck local = CheckLocalHeader(window_, e.localHeaderOffset, expected, fields);
    if (local.problem != LocalProblem::None)
        return false;
    // Its data ends before the next entry begins, with the local header's extra fields counted.
    const std::uint64_t next = at + 1 != layout_.end() ? (at + 1)->start : directoryOffset_;
    start = local.dataStart;
    // Testing start first keeps next - start from wrapping, and no sum of start and size is formed
    // that could overflow. With start 700 and next 1000, up to 300 bytes fit.
    return start <= next && e.compressedSize <= next - start;
}

// Copies the data as stored, still compressed, without checking its CRC; Sound does that. `copied`
// receives the running total, not the size of each piece, and is not called for an entry without
// data.
bool EarlierArchive::CopyData(std::string_view name, const StoredData& e, ArchiveOutput& out,
                              const std::function<void(std::uint64_t)>& copied) {
    std::uint64_t start;
    if (!DataStart(name, e, start))
        return false;
    for (std::uint64_t done = 0; done < e.compressedSize;) {
        std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(Piece, e.compressedSize - done));
        const std::uint8_t* bytes = window_.View(start + done, n);
        if (!bytes)
            return false; // the bytes written so far are dropped by the caller
        out.Write(bytes, n);
        done += n;
        copied(done);
    }
    return true;
}

// Reads the data through, unpacking it if needed, and compares its length and CRC with the
// directory's values. The output is discarded, so memory stays at two small buffers whatever the
// entry's size.
bool EarlierArchive::Sound(std::string_view name, const StoredData& e) {
    std::uint64_t start;
    if (!DataStart(name, e, start))
        return false;
    constexpr std::size_t Step = 256 * 1024;
    std::vector<std::uint8_t> in(Step), outBuffer(Step);
    std::uint32_t crc = 0;
    std::uint64_t produced = 0;
    if (e.method == MethodStored) {
        if (e.compressedSize != e.uncompressedSize)
            return false;
        for (std::uint64_t done = 0; done < e.compressedSize;) {
            std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(Step, e.compressedSize - done));
            if (!window_.Read(start + done, in.data(), n))
                return false;
            crc = static_cast<std::uint32_t>(crc32(crc, in.data(), static_cast<uInt>(n)));
            done += n;
        }
        produced = e.compressedSize;
    } else if (e.method == MethodDeflated) {
        z_stream z{};
        // Negative window bits select raw deflate, the form ZIP entries use, with no zlib header
        // or checksum around it.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return false;
        std::uint64_t done = 0;
        int rc = Z_OK;
        // Errors inside the loop clear `ok` instead of returning, so that inflateEnd always frees
        // the stream's state.
        bool ok = true;
        while (ok && rc != Z_STREAM_END) {
            if (z.avail_in == 0) {
                if (done == e.compressedSize) {
                    ok = false;
                    break;
                }
                std::size_t n = static_cast<std::size_t>(
                    std::min<std::uint64_t>(Step, e.compressedSize - done));
                if (!window_.Read(start + done, in.data(), n)) {
                    ok = false;
                    break;
                }
                done += n;
                z.next_in = in.data();
                z.avail_in = static_cast<uInt>(n);
            }
            z.next_out = outBuffer.data();
            z.avail_out = static_cast<uInt>(outBuffer.size());
            rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END)
                ok = false;
            std::size_t n = outBuffer.size() - z.avail_out;
            crc = static_cast<std::uint32_t>(crc32(crc, outBuffer.data(), static_cast<uInt>(n)));
            produced += n;
        }
        // The stream must end exactly where the data does: neither bytes left in the buffer nor
        // bytes still unread are accepted.
        ok = ok && z.avail_in == 0 && done == e.compressedSize;
        inflateEnd(&z);
        if (!ok)
            return false;
    } else {
        // Data packed by another method cannot be checked here and so counts as not sound.
        return false;
    }
    return produced == e.uncompressedSize && crc == e.crc;
}

} // namespace archiver
