// The mark in an archive's comment, as the series scan reads it from a file's end, and the size
// estimate it gives: whatever the bytes, no undefined behaviour, and a mark that reads is one the
// archiver could have written (written again, it reads the same).
#include "FuzzSupport.h"

#include "core/space/ArchiveMark.h"
#include "core/space/SpaceRules.h"

using namespace archiver;
using namespace archiver::fuzz;

namespace {

void Check(const std::string& comment, std::uint64_t archiveBytes) {
    ArchiveMark mark;
    if (!ParseArchiveMark(comment, mark))
        return;
    ArchiveMark again;
    if (!ParseArchiveMark(FormatArchiveMark(mark), again) || again.madeUtc != mark.madeUtc ||
        again.utcOffsetMinutes != mark.utcOffsetMinutes || again.sourceBytes != mark.sourceBytes)
        Fail("a mark read from \"" + comment.substr(0, comment.find('\n')) +
             "\" does not read the same once written: " + FormatArchiveMark(mark));
    SeriesArchive newest;
    newest.bytes = archiveBytes;
    newest.madeUtc = mark.madeUtc;
    newest.utcOffsetMinutes = mark.utcOffsetMinutes;
    newest.sourceBytes = mark.sourceBytes;
    // Listed sources from none to more than a disk holds today.
    for (std::uint64_t listed : {0ull, 1ull << 30, 20ull << 30, 1ull << 44})
        EstimateArchiveSize(listed, 1000, &newest);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    InputArchive archive(bytes);
    std::string comment;
    if (ReadArchiveComment(archive, comment))
        Check(comment, bytes.size());
    // The mark's line alone, for inputs that are one.
    Check(bytes, 1ull << 30);
    return 0;
}
