// Archives of several MiB, whose entries reach past the readers' first window: the input
// describes a tree and the damage done to the archive the archiver makes of it, and every reader
// of earlier archives then reads the damaged one; a second run takes its unchanged files from it
// and must still hold exactly the tree.
//
// The input: a byte of flags (bit 0: ZIP64 forms forced by lowered limits; bits 1-2: files less
// one), then per file its size in units of 48 bytes (16 bits; 3 MiB in all at most) and its kind
// (text, noise, zeros, or text then noise); then up to 16 changes of 6 bytes each: an anchor, a
// 24-bit offset from it, an operation (0 xor, 1 set, 2 cut the file there) and its byte. Anchors,
// counted modulo their number: 0 the start, 1 the end (offsets backwards), 2 the central directory,
// then each entry's local header and its data, in the order they stand in the file.
#include "RunBench.h"

#include "core/space/ArchiveMark.h"
#include "core/space/EarlierArchive.h"
#include "core/zip/ArchiveTest.h"

#include <algorithm>

using namespace archiver;
using namespace archiver::fuzz;

namespace {

// Past the readers' 1 MiB windows and the writer's 1 MiB chunks, and still quick to write.
constexpr std::size_t MaxTreeBytes = 3u << 20;

struct Made {
    std::vector<TreeFile> tree;
    std::string archive;
    std::vector<std::uint64_t> anchors;
    std::uint64_t entries = 0;
};

// The same tree always gives the same archive: made once for the changes tried on it.
const Made& MakeArchive(const std::string& description) {
    static std::map<std::string, Made> made;
    auto it = made.find(description);
    if (it != made.end())
        return it->second;
    if (made.size() >= 8)
        made.clear();
    InputReader in(reinterpret_cast<const std::uint8_t*>(description.data()), description.size());
    const unsigned flags = static_cast<unsigned>(in.Take(1));
    Made m;
    std::size_t total = 0;
    for (unsigned f = 0; f <= (flags >> 1 & 3); ++f) {
        std::size_t size =
            std::min<std::size_t>(static_cast<std::size_t>(in.Take(2)) * 48, MaxTreeBytes - total);
        total += size;
        std::string content;
        switch (in.Take(1) & 3) {
        case 0:
            content = Lines(size, f);
            break;
        case 1:
            content = Noise(size, f + 1);
            break;
        case 2:
            content = std::string(size, '\0');
            break;
        default:
            content = Lines(size / 2, f) + Noise(size - size / 2, f + 1);
            break;
        }
        m.tree.push_back({L"f" + std::to_wstring(f) + L".dat", std::move(content)});
    }
    RunBench bench(m.tree);
    if (flags & 1)
        bench.settings.limits = {1000, 3};
    RunResult r = bench.Backup();
    if (r.exitCode != ExitOk)
        Fail("the first run failed: " + ToUtf8(r.message));
    m.archive = bench.Archive(r);
    ReadBackArchive read = ReadBack(m.archive);
    m.entries = read.entries.size();
    m.anchors = {0, m.archive.size(), read.centralOffset};
    std::vector<std::pair<std::uint64_t, std::uint64_t>> at;
    for (const auto& [name, e] : read.entries)
        at.emplace_back(e.localOffset, e.dataOffset);
    std::sort(at.begin(), at.end());
    for (auto [local, data] : at) {
        m.anchors.push_back(local);
        m.anchors.push_back(data);
    }
    return made.emplace(description, std::move(m)).first->second;
}

// Every reader of earlier archives over the damaged bytes: no crash, no undefined behaviour.
void ReadAll(const std::shared_ptr<const std::string>& bytes, std::uint64_t entries) {
    InputArchive whole(bytes);
    TestArchive(whole, entries, 2, 1u << 20);
    std::string comment;
    ArchiveMark mark;
    if (ReadArchiveComment(whole, comment))
        ParseArchiveMark(comment, mark);
    auto earlier = EarlierArchive::Read(std::make_unique<InputArchive>(bytes), L"C:\\Dest\\b.zip");
    if (!earlier)
        return;
    std::vector<std::pair<std::string, StoredData>> listed;
    for (const EarlierEntry& e : earlier->Entries())
        listed.emplace_back(std::string(earlier->NameOf(e)), e.data);
    for (const auto& [name, data] : listed) {
        if (!earlier->Find(name))
            Fail("Find does not find the listed entry " + name);
        earlier->Sound(name, data);
        StringOutput out;
        earlier->CopyData(name, data, out, [](std::uint64_t) {});
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t treeBytes = 1 + 3 * ((data[0] >> 1 & 3) + 1);
    const Made& m =
        MakeArchive(std::string(reinterpret_cast<const char*>(data), std::min(size, treeBytes)));
    std::string damaged = m.archive;
    InputReader in(data + std::min(size, treeBytes), size - std::min(size, treeBytes));
    for (int change = 0; change < 16 && !in.Empty(); ++change) {
        const std::size_t anchor = static_cast<std::size_t>(in.Take(1) % m.anchors.size());
        const std::uint64_t offset = in.Take(3);
        const unsigned op = static_cast<unsigned>(in.Take(1) % 3);
        const char value = static_cast<char>(in.Take(1));
        const std::uint64_t from = m.anchors[anchor];
        const std::uint64_t at = anchor == 1 ? from - std::min(from, offset + 1) : from + offset;
        if (at >= damaged.size())
            continue;
        if (op == 0)
            damaged[at] = static_cast<char>(damaged[at] ^ value);
        else if (op == 1)
            damaged[at] = value;
        else
            damaged.resize(at);
    }
    auto shared = std::make_shared<const std::string>(std::move(damaged));
    ReadAll(shared, m.entries);

    RunBench bench(m.tree);
    if (data[0] & 1)
        bench.settings.limits = {1000, 3};
    bench.ExpectTreeAfterRunOver(*shared);
    return 0;
}
