// The earlier archive a run takes entries from: its directory read, each entry found, checked and
// copied. Whatever the bytes, what Sound calls sound and CopyData copies must inflate, by zlib,
// to the size and CRC the directory gives.
#include "FuzzSupport.h"

#include "core/space/EarlierArchive.h"

#include <zlib.h>

using namespace archiver;
using namespace archiver::fuzz;

namespace {

bool InflatesTo(const std::string& stored, const StoredData& d) {
    std::string out;
    if (d.method == MethodStored) {
        out = stored;
    } else if (d.method == MethodDeflated) {
        z_stream z{};
        inflateInit2(&z, -MAX_WBITS);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.data()));
        z.avail_in = static_cast<uInt>(stored.size());
        char piece[65536];
        int rc = Z_OK;
        while (rc == Z_OK && out.size() <= d.uncompressedSize) {
            z.next_out = reinterpret_cast<Bytef*>(piece);
            z.avail_out = sizeof piece;
            rc = inflate(&z, Z_NO_FLUSH); // Z_BUF_ERROR once the input ends short
            out.append(piece, sizeof piece - z.avail_out);
        }
        bool whole = rc == Z_STREAM_END && z.avail_in == 0;
        inflateEnd(&z);
        if (!whole)
            return false;
    } else {
        return false;
    }
    return out.size() == d.uncompressedSize && crc32(0, reinterpret_cast<const Bytef*>(out.data()),
                                                     static_cast<uInt>(out.size())) == d.crc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto archive = EarlierArchive::Read(
        std::make_unique<InputArchive>(std::string(reinterpret_cast<const char*>(data), size)),
        L"C:\\Dest\\b.zip");
    if (!archive)
        return 0;
    std::vector<std::pair<std::string, StoredData>> entries;
    for (const EarlierEntry& e : archive->Entries()) {
        std::string name(archive->NameOf(e));
        const EarlierEntry* found = archive->Find(name);
        if (!found || archive->NameOf(*found) != name)
            Fail("Find does not find the listed entry " + name);
        entries.emplace_back(name, e.data);
    }
    // As a run uses it: the directory freed before the entries are copied or checked.
    archive->Release();
    for (const auto& entry : entries) {
        const std::string& name = entry.first;
        const StoredData& stored = entry.second;
        bool sound = archive->Sound(name, stored);
        StringOutput out;
        std::uint64_t reported = 0;
        bool copied = archive->CopyData(name, stored, out, [&](std::uint64_t n) {
            if (n < reported || n > stored.compressedSize)
                Fail("the copy's progress went from " + std::to_string(reported) + " to " +
                     std::to_string(n));
            reported = n;
        });
        if (!copied)
            continue;
        if (out.bytes.size() != stored.compressedSize || reported != stored.compressedSize)
            Fail("CopyData copied " + std::to_string(out.bytes.size()) + " bytes of " +
                 std::to_string(stored.compressedSize) + " for " + name);
        if (sound && !InflatesTo(out.bytes, stored))
            Fail("Sound passed " + name +
                 ", whose copied bytes do not inflate to its size and CRC");
    }
    return 0;
}
