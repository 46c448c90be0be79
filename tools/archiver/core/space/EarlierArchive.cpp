// Reading the earlier archive: its end records, its central directory, its entries' bytes.
#include "core/space/EarlierArchive.h"

#include "core/ArchiveName.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace archiver {

namespace {

constexpr std::size_t WindowSize = 1u << 20;

} // namespace

bool EarlierArchive::Get(std::uint64_t offset, void* into, std::size_t length) {
    const std::uint64_t size = file_->Size();
    if (offset > size || length > size - offset)
        return false;
    auto* to = static_cast<std::uint8_t*>(into);
    while (length > 0) {
        if (offset < windowStart_ || offset >= windowStart_ + windowLength_) {
            if (length >= WindowSize)
                return file_->ReadAt(offset, to, length);
            window_.resize(WindowSize);
            windowStart_ = offset;
            windowLength_ =
                static_cast<std::size_t>(std::min<std::uint64_t>(WindowSize, size - offset));
            if (!file_->ReadAt(offset, window_.data(), windowLength_)) {
                windowLength_ = 0;
                return false;
            }
        }
        std::size_t at = static_cast<std::size_t>(offset - windowStart_);
        std::size_t n = std::min(length, windowLength_ - at);
        std::memcpy(to, window_.data() + at, n);
        to += n;
        offset += n;
        length -= n;
    }
    return true;
}

bool EarlierArchive::ReadDirectory() {
    const std::uint64_t size = file_->Size();
    std::size_t tailLength =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, 0xFFFF + 22 + 20));
    std::vector<std::uint8_t> tail(tailLength);
    if (tailLength < 22 || !Get(size - tailLength, tail.data(), tailLength))
        return false;
    std::size_t end = std::string::npos;
    for (std::size_t i = tailLength - 22 + 1; i-- > 0;)
        if (Le32(&tail[i]) == EndSignature && i + 22 + Le16(&tail[i + 20]) == tailLength) {
            end = i;
            break;
        }
    if (end == std::string::npos)
        return false;
    const std::uint8_t* eocd = &tail[end];
    std::uint64_t count = Le16(eocd + 10), cdSize = Le32(eocd + 12), cdOffset = Le32(eocd + 16);
    if (count == 0xFFFF || cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF) {
        if (end < 20 || Le32(&tail[end - 20]) != Zip64LocatorSignature)
            return false;
        std::uint8_t record[56];
        if (!Get(Le64(&tail[end - 20 + 8]), record, sizeof record) ||
            Le32(record) != Zip64EndSignature)
            return false;
        count = Le64(record + 32);
        cdSize = Le64(record + 40);
        cdOffset = Le64(record + 48);
    }
    if (cdOffset > size || cdSize > size - cdOffset || count > cdSize / 46)
        return false;
    entries_.reserve(static_cast<std::size_t>(count));
    std::uint64_t p = cdOffset, cdEnd = cdOffset + cdSize;
    std::vector<std::uint8_t> extra;
    std::string name;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint8_t h[46];
        if (p + 46 > cdEnd || !Get(p, h, sizeof h) || Le32(h) != CentralHeaderSignature)
            return false;
        EarlierEntry e;
        StoredData& d = e.data;
        d.method = Le16(h + 10);
        d.crc = Le32(h + 16);
        d.compressedSize = Le32(h + 20);
        d.uncompressedSize = Le32(h + 24);
        std::size_t nameLength = Le16(h + 28), extraLength = Le16(h + 30),
                    commentLength = Le16(h + 32);
        d.localHeaderOffset = Le32(h + 42);
        e.attributes = Le32(h + 38);
        if (p + 46 + nameLength + extraLength + commentLength > cdEnd)
            return false;
        name.resize(nameLength);
        extra.resize(extraLength);
        if (!Get(p + 46, name.data(), nameLength) ||
            !Get(p + 46 + nameLength, extra.data(), extraLength))
            return false;
        for (std::size_t x = 0; x + 4 <= extraLength;) {
            std::uint16_t tag = Le16(&extra[x]), length = Le16(&extra[x + 2]);
            if (x + 4 + length > extraLength)
                return false;
            const std::uint8_t* data = &extra[x + 4];
            if (tag == TagZip64) {
                std::size_t f = 0;
                for (std::uint64_t* v :
                     {&d.uncompressedSize, &d.compressedSize, &d.localHeaderOffset})
                    if (*v == 0xFFFFFFFF) {
                        if (f + 8 > length)
                            return false;
                        *v = Le64(data + f);
                        f += 8;
                    }
            }
            x += 4 + length;
        }
        ReadSourceRecord(extra.data(), extraLength, e.record);
        p += 46 + nameLength + extraLength + commentLength;
        bool file = !name.empty() && name.back() != '/';
        if (file && (e.record.flags & EntryRecord::Present)) {
            e.nameAt = names_.size();
            e.nameLength = static_cast<std::uint32_t>(name.size());
            names_ += name;
            entries_.push_back(e);
        } else {
            others_.push_back({name, e.attributes});
        }
    }
    entryCount_ = count;
    entries_.shrink_to_fit();
    names_.shrink_to_fit();
    std::sort(
        entries_.begin(), entries_.end(),
        [this](const EarlierEntry& a, const EarlierEntry& b) { return NameOf(a) < NameOf(b); });
    std::sort(others_.begin(), others_.end(),
              [](const OtherEntry& a, const OtherEntry& b) { return a.name < b.name; });
    return true;
}

std::unique_ptr<EarlierArchive> EarlierArchive::Read(std::unique_ptr<StoredArchive> file,
                                                     std::wstring path) {
    std::unique_ptr<EarlierArchive> a(new EarlierArchive(std::move(file), std::move(path)));
    if (!a->ReadDirectory())
        return nullptr;
    return a;
}

std::unique_ptr<EarlierArchive>
EarlierArchive::NewestOfSeries(BackupFolder& store, const std::wstring& folder,
                               const std::wstring& prefix, const std::wstring& dateFormat,
                               std::vector<std::wstring>& passedOver) {
    std::vector<SeriesArchive> series = ScanSeries(store, folder, prefix, dateFormat);
    // Two runs within one second of the mark are told apart by the number the later one's name
    // got: "b (2).zip" came after "b.zip".
    auto number = [](const std::wstring& name) {
        std::size_t open = name.rfind(L" (");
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
        passedOver.push_back(folder + s.name);
    }
    return nullptr;
}

const EarlierEntry* EarlierArchive::Find(std::string_view name) const {
    auto it = std::lower_bound(
        entries_.begin(), entries_.end(), name,
        [this](const EarlierEntry& e, std::string_view n) { return NameOf(e) < n; });
    return it != entries_.end() && NameOf(*it) == name ? &*it : nullptr;
}

void EarlierArchive::Release() {
    std::vector<EarlierEntry>().swap(entries_);
    std::string().swap(names_);
    std::vector<OtherEntry>().swap(others_);
}

bool EarlierArchive::DataStart(std::string_view expected, const StoredData& e,
                               std::uint64_t& start) {
    std::uint8_t local[30];
    if (!Get(e.localHeaderOffset, local, sizeof local) || Le32(local) != LocalHeaderSignature)
        return false;
    std::size_t nameLength = Le16(local + 26), extraLength = Le16(local + 28);
    if (nameLength != expected.size())
        return false;
    std::string name(nameLength, '\0');
    if (!Get(e.localHeaderOffset + 30, name.data(), nameLength) || name != expected)
        return false;
    start = e.localHeaderOffset + 30 + nameLength + extraLength;
    return start <= file_->Size() && e.compressedSize <= file_->Size() - start;
}

bool EarlierArchive::CopyData(std::string_view name, const StoredData& e, ArchiveOutput& out,
                              const std::function<void(std::uint64_t)>& copied) {
    std::uint64_t start;
    if (!DataStart(name, e, start))
        return false;
    std::vector<std::uint8_t> piece;
    for (std::uint64_t done = 0; done < e.compressedSize;) {
        std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(WindowSize, e.compressedSize - done));
        if (start + done >= windowStart_ && start + done + n <= windowStart_ + windowLength_) {
            out.Write(window_.data() + (start + done - windowStart_), n);
        } else {
            piece.resize(n);
            if (!Get(start + done, piece.data(), n))
                return false; // the bytes written so far are dropped by the caller
            out.Write(piece.data(), n);
        }
        done += n;
        copied(done);
    }
    return true;
}

bool EarlierArchive::Sound(std::string_view name, const StoredData& e) {
    std::uint64_t start;
    if (!DataStart(name, e, start))
        return false;
    constexpr std::size_t Piece = 256 * 1024;
    std::vector<std::uint8_t> in(Piece), outBuffer(Piece);
    std::uint32_t crc = 0;
    std::uint64_t produced = 0;
    if (e.method == MethodStored) {
        if (e.compressedSize != e.uncompressedSize)
            return false;
        for (std::uint64_t done = 0; done < e.compressedSize;) {
            std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(Piece, e.compressedSize - done));
            if (!Get(start + done, in.data(), n))
                return false;
            crc = static_cast<std::uint32_t>(crc32(crc, in.data(), static_cast<uInt>(n)));
            done += n;
        }
        produced = e.compressedSize;
    } else if (e.method == MethodDeflated) {
        z_stream z{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return false;
        std::uint64_t done = 0;
        int rc = Z_OK;
        bool ok = true;
        while (ok && rc != Z_STREAM_END) {
            if (z.avail_in == 0) {
                if (done == e.compressedSize) {
                    ok = false;
                    break;
                }
                std::size_t n = static_cast<std::size_t>(
                    std::min<std::uint64_t>(Piece, e.compressedSize - done));
                if (!Get(start + done, in.data(), n)) {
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
        ok = ok && z.avail_in == 0 && done == e.compressedSize;
        inflateEnd(&z);
        if (!ok)
            return false;
    } else {
        return false;
    }
    return produced == e.uncompressedSize && crc == e.crc;
}

} // namespace archiver
