// Reading a ZIP file's end records, central directory and local headers.
#include "core/zip/ZipDirectory.h"

#include "core/zip/ZipRecords.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace archiver {

namespace {

// Reads a ZIP from its end backwards. ReadZipEnd finds the end records and fills a ZipEnd,
// CentralDirectory steps through the headers that describes, and CheckLocalHeader compares one
// entry's local header and yields where its data starts. They share one ArchiveWindow with a
// single buffer, which a later call may refill, so pointers and names taken from it must be used
// or copied first. Failures come back as status values, false or null.
constexpr size_t EndRecordSize = 22;
constexpr size_t LocatorSize = 20;
constexpr size_t Zip64EndSize = 56;
constexpr size_t CentralHeaderSize = 46;
constexpr size_t LocalHeaderSize = 30;
constexpr uint32_t Overflow32 = 0xFFFFFFFFu;

// Replaces each of `values` that holds the 32-bit overflow marker with the next 8 bytes of the
// ZIP64 field among `extra`, in order; false when the field is missing or too short for them.
bool ApplyZip64(const uint8_t* extra, size_t length, std::initializer_list<uint64_t*> values) {
    const uint8_t* field = nullptr;
    uint16_t fieldLength = 0;
    // Without a marker the extra fields are not looked at, so a missing ZIP64 field is no error
    // then.
    bool needed = std::any_of(values.begin(), values.end(),
                              [](const uint64_t* v) { return *v == Overflow32; });
    if (!needed)
        return true;
    if (!FindExtraField(extra, length, TagZip64, field, fieldLength))
        return false;
    size_t at = 0;
    // The field holds only the overflowed values, so the order of `values` matters. With markers
    // in the first and third, bytes 0 to 7 go to the first, 8 to 15 to the third, and the second
    // takes none.
    for (uint64_t* v : values)
        if (*v == Overflow32) {
            if (at + 8 > fieldLength)
                return false;
            *v = Le64(field + at);
            at += 8;
        }
    return true;
}

// Whether the extra fields lie whole within their length (a few bytes too few for another field
// are left, as every reader leaves them).
bool ExtraFieldsFit(const uint8_t* extra, size_t length) {
    for (size_t at = 0; at + 4 <= length; at += 4 + Le16(extra + at + 2))
        if (at + 4 + Le16(extra + at + 2) > length)
            return false;
    return true;
}

} // namespace

bool ArchiveWindow::Fill(uint64_t offset, size_t length) {
    // Callers have checked that `offset` is not past the file's end; otherwise the subtraction
    // below would wrap.
    start_ = offset;
    length_ = static_cast<size_t>(std::min<uint64_t>(length, bytes_.Size() - offset));
    // The buffer only grows, so length_, not its size, says how many bytes are valid. Growing may
    // also move it, which ends earlier views.
    if (window_.size() < length_)
        window_.resize(length_); // a small file, or its end alone, needs no more
    if (!bytes_.ReadAt(offset, window_.data(), length_)) {
        // The buffer's content is unknown after a failed read; an empty window makes the next
        // request read again.
        length_ = 0;
        return false;
    }
    return true;
}

bool ArchiveWindow::Read(uint64_t offset, void* into, size_t length) {
    const uint64_t size = bytes_.Size();
    // Compared by subtraction because offset + length could wrap.
    if (offset > size || length > size - offset)
        return false;
    auto* to = static_cast<uint8_t*>(into);
    while (length > 0) {
        // Whatever the window holds is copied first. With bytes 0 to 999 held, 300 bytes at 900
        // copy 100, then refill at 1000 for the other 200.
        if (offset < start_ || offset >= start_ + length_) {
            // `length` is what remains by now. The direct read leaves the window as it was.
            if (length >= Size)
                return bytes_.ReadAt(offset, to, length);
            if (!Fill(offset))
                return false;
        }
        size_t at = static_cast<size_t>(offset - start_);
        size_t n = std::min(length, length_ - at);
        std::memcpy(to, window_.data() + at, n);
        to += n;
        offset += n;
        length -= n;
    }
    return true;
}

bool ArchiveWindow::Prepare(uint64_t offset, size_t length) {
    const uint64_t size = bytes_.Size();
    if (offset > size)
        return false;
    length = std::min(std::max(length, MinFill), Size);
    // Near the file's end the window cannot hold the full length, so only the bytes that exist are
    // asked for.
    if (offset >= start_ && offset + std::min<uint64_t>(length, size - offset) <= start_ + length_)
        return true;
    return Fill(offset, length);
}

const uint8_t* ArchiveWindow::View(uint64_t offset, size_t length) {
    const uint64_t size = bytes_.Size();
    if (length > Size || offset > size || length > size - offset)
        return nullptr;
    // The bytes must lie in one piece, so a partial overlap refills from `offset` instead of
    // joining two pieces as Read does.
    if (offset < start_ || offset + length > start_ + length_)
        if (!Fill(offset))
            return nullptr;
    return window_.data() + (offset - start_);
}

EndProblem ReadZipEnd(ArchiveWindow& window, ZipEnd& end) {
    const uint64_t size = window.Bytes().Size();
    if (size < EndRecordSize)
        return EndProblem::NoEndRecord;
    // The longest comment is 65535 bytes, so the record starts within the last 65557, which fit in
    // one view.
    const size_t tailLength =
        static_cast<size_t>(std::min<uint64_t>(size, EndRecordSize + 0xFFFF));
    const uint64_t tailStart = size - tailLength;
    const uint8_t* tail = window.View(tailStart, tailLength);
    if (!tail)
        return EndProblem::CannotRead;
    // One past the last possible place, as the loop's test decrements first: a 100-byte tail
    // starts at 79 and tries 78. Running out wraps `at` to the value tested below.
    size_t at = tailLength - EndRecordSize + 1;
    while (at-- > 0)
        if (Le32(tail + at) == EndSignature &&
            at + EndRecordSize + Le16(tail + at + 20) == tailLength)
            break;
    if (at == static_cast<size_t>(-1))
        return EndProblem::NoEndRecord;
    const uint8_t* e = tail + at;
    const uint64_t endAt = tailStart + at;
    // One disk only: this is the first, the directory is on it, and all its entries.
    if (Le16(e + 4) != 0 || Le16(e + 6) != 0 || Le16(e + 8) != Le16(e + 10))
        return EndProblem::SeveralDisks;
    // All fields, the comment included, are copied out before the locator's view, which may refill
    // the window under `e`.
    end.entries = Le16(e + 10);
    end.directorySize = Le32(e + 12);
    end.directoryOffset = Le32(e + 16);
    end.comment.assign(reinterpret_cast<const char*>(e + EndRecordSize), Le16(e + 20));
    end.endRecordsAt = endAt;
    if (end.entries == 0xFFFF || end.directorySize == Overflow32 ||
        end.directoryOffset == Overflow32) {
        if (endAt < LocatorSize)
            return EndProblem::NoZip64Locator;
        const uint64_t locatorAt = endAt - LocatorSize;
        const uint8_t* locator = window.View(locatorAt, LocatorSize);
        if (!locator)
            return EndProblem::CannotReadZip64End;
        if (Le32(locator) != Zip64LocatorSignature)
            return EndProblem::NoZip64Locator;
        if (Le32(locator + 4) != 0 || Le32(locator + 16) > 1)
            return EndProblem::SeveralDisks;
        const uint64_t recordAt = Le64(locator + 8);
        // The record must lie wholly before the locator. Testing the order first keeps the
        // subtraction from wrapping.
        if (recordAt > locatorAt || locatorAt - recordAt < Zip64EndSize)
            return EndProblem::NoZip64End;
        const uint8_t* record = window.View(recordAt, Zip64EndSize);
        if (!record)
            return EndProblem::CannotReadZip64End;
        if (Le32(record) != Zip64EndSignature)
            return EndProblem::NoZip64End;
        if (Le32(record + 16) != 0 || Le32(record + 20) != 0 ||
            Le64(record + 24) != Le64(record + 32))
            return EndProblem::SeveralDisks;
        end.entries = Le64(record + 32);
        end.directorySize = Le64(record + 40);
        end.directoryOffset = Le64(record + 48);
        // With ZIP64 the directory has to end at this record, not at the end record.
        end.endRecordsAt = recordAt;
    }
    // This also keeps the directory inside the file, so CentralDirectory can add its positions to
    // the offset without wrapping.
    if (end.directoryOffset > end.endRecordsAt ||
        end.endRecordsAt - end.directoryOffset != end.directorySize)
        return EndProblem::DirectoryMisplaced;
    return EndProblem::None;
}

CentralDirectory::Status CentralDirectory::Next(CentralEntry& entry) {
    if (read_ == entries_)
        return End;
    entry = CentralEntry{};
    // Counted before the checks, so a failed entry still has its number.
    entry.number = ++read_;
    // at_ never passes size_, because `total` is checked before it is added.
    if (size_ - at_ < CentralHeaderSize)
        return Damaged;
    const uint8_t* h = window_.View(offset_ + at_, CentralHeaderSize);
    if (!h)
        return CannotRead;
    if (Le32(h) != CentralHeaderSignature)
        return Damaged;
    const size_t nameLength = Le16(h + 28), extraLength = Le16(h + 30),
                 commentLength = Le16(h + 32);
    const size_t total = CentralHeaderSize + nameLength + extraLength + commentLength;
    if (size_ - at_ < total)
        return Damaged;
    // The second view may refill the window, so `h` is taken anew.
    h = window_.View(offset_ + at_, total); // the whole header, at most 192 KiB
    if (!h)
        return CannotRead;
    // Advanced before the remaining checks, so after Zip64Short the next call reads the following
    // header.
    at_ += total;
    EntryFields& f = entry.fields;
    f.flags = Le16(h + 8);
    f.method = Le16(h + 10);
    f.crc = Le32(h + 16);
    f.compressedSize = Le32(h + 20);
    f.uncompressedSize = Le32(h + 24);
    entry.localHeaderOffset = Le32(h + 42);
    entry.externalAttributes = Le32(h + 38);
    entry.name = std::string_view(reinterpret_cast<const char*>(h + CentralHeaderSize), nameLength);
    entry.extra = h + CentralHeaderSize + nameLength;
    entry.extraLength = extraLength;
    if (Le16(h + 34) != 0 || !ExtraFieldsFit(entry.extra, extraLength))
        return Damaged; // on another disk, or its extra fields run into its comment
    // ZIP64 order puts the uncompressed size first, unlike the header's own fields.
    if (!ApplyZip64(entry.extra, extraLength,
                    {&f.uncompressedSize, &f.compressedSize, &entry.localHeaderOffset}))
        return Zip64Short;
    return Entry;
}

bool FindExtraField(const uint8_t* extra, size_t length, uint16_t tag, const uint8_t*& data,
                    uint16_t& dataLength) {
    for (size_t at = 0; at + 4 <= length;) {
        const uint16_t fieldTag = Le16(extra + at), fieldLength = Le16(extra + at + 2);
        // An overlong field ends the search even if its tag matches; the outputs stay unset.
        if (at + 4 + fieldLength > length)
            return false;
        if (fieldTag == tag) {
            data = extra + at + 4;
            dataLength = fieldLength;
            return true;
        }
        at += 4 + fieldLength;
    }
    return false;
}

// `name` must not point into this window, since the views here may refill it before the
// comparison.
LocalCheck CheckLocalHeader(ArchiveWindow& window, uint64_t offset, std::string_view name,
                            const EntryFields& central) {
    LocalCheck check;
    const uint8_t* h = window.View(offset, LocalHeaderSize);
    if (!h) {
        check.problem = LocalProblem::CannotRead;
        return check;
    }
    if (Le32(h) != LocalHeaderSignature) {
        check.problem = LocalProblem::Missing;
        return check;
    }
    const size_t nameLength = Le16(h + 26), extraLength = Le16(h + 28);
    h = window.View(offset, LocalHeaderSize + nameLength + extraLength);
    if (!h) {
        check.problem = LocalProblem::CannotRead;
        return check;
    }
    std::string_view localName(reinterpret_cast<const char*>(h + LocalHeaderSize), nameLength);
    if (localName != name) {
        check.problem = LocalProblem::Name;
        check.otherName = std::string(localName);
        return check;
    }
    EntryFields local;
    local.flags = Le16(h + 6);
    local.method = Le16(h + 8);
    local.crc = Le32(h + 14);
    local.compressedSize = Le32(h + 18);
    local.uncompressedSize = Le32(h + 22);
    if (!ApplyZip64(h + LocalHeaderSize + nameLength, extraLength,
                    {&local.uncompressedSize, &local.compressedSize})) {
        check.problem = LocalProblem::Zip64Short;
        return check;
    }
    // Compared after ZIP64 values are filled in, so a size kept there equals the same size kept in
    // 32 bits. The first difference in this order is the one reported.
    const std::pair<bool, const char*> fields[] = {
        {local.flags == central.flags, "flags"},
        {local.method == central.method, "method"},
        {local.crc == central.crc, "CRC"},
        {local.compressedSize == central.compressedSize, "compressed size"},
        {local.uncompressedSize == central.uncompressedSize, "size"},
    };
    for (const auto& [same, field] : fields)
        if (!same) {
            check.problem = LocalProblem::Differs;
            check.field = field;
            return check;
        }
    // Uses the local header's own lengths, as its extra fields can differ from the central ones:
    // offset 1000, name 8 and extra 9 give 1047.
    check.dataStart = offset + LocalHeaderSize + nameLength + extraLength;
    return check;
}

} // namespace archiver
