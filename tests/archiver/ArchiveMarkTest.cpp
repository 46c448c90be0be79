// The archiver's mark: written and read back, and found only through a ZIP file's own end.
#include "core/space/ArchiveMark.h"
#include "core/zip/ZipRecords.h"
#include "core/space/Calendar.h"

#include "MemoryBytes.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace archiver;

namespace {

using Bytes = MemoryBytes;

// A ZIP file of one folder entry, with `comment`, laid out as the archiver lays it out.
std::string Zip(const std::string& comment, const ZipLimits& limits = {}) {
    ZipEntry folder;
    folder.name = "Dados/";
    folder.directory = true;
    std::string bytes = LocalHeader(folder, limits);
    std::string central = CentralHeader(folder, limits);
    // A folder has no data, so the central directory starts right after the local header, and that
    // length is its offset.
    std::uint64_t at = bytes.size();
    bytes += central;
    return bytes + EndRecords(1, at, central.size(), limits, comment);
}

TEST(ArchiveMark, ReadsBackWhatItWrote) {
    ArchiveMark mark;
    // The mark keeps the time in UTC and prints it in local time: 17:05:33 with an offset of -180
    // minutes becomes 14:05:33 -03:00.
    mark.madeUtc = SecondsFromCivil({2026, 12, 16, 17, 5, 33});
    mark.utcOffsetMinutes = -180;
    mark.sourceBytes = 104857600;
    std::string line = FormatArchiveMark(mark);
    EXPECT_EQ(line, "Backup do Compactador ZIP do Backup, feito em 2026-12-16 14:05:33 -03:00, com "
                    "104857600 bytes de origem\r\n");
    // 330 is +05:30 and -570 is -09:30, so the minutes of an offset and its sign must survive the
    // round trip as well as whole hours.
    for (int offset : {-180, 0, 330, -570}) {
        mark.utcOffsetMinutes = offset;
        ArchiveMark back;
        // The mark is only the first line of a comment; the text added after it must not stop the
        // parse.
        ASSERT_TRUE(ParseArchiveMark(FormatArchiveMark(mark) + "Alterados...\r\n", back)) << offset;
        EXPECT_EQ(back.madeUtc, mark.madeUtc);
        EXPECT_EQ(back.utcOffsetMinutes, offset);
        EXPECT_EQ(back.sourceBytes, mark.sourceBytes);
    }
}

TEST(ArchiveMark, AnythingElseIsNoMark) {
    std::string good = "Backup do Compactador ZIP do Backup, feito em 2026-12-16 14:05:33 -03:00, "
                       "com 5 bytes de origem\r\n";
    // Each text breaks one thing in the line: its end, its wording, the month (13), the seconds,
    // the byte count's digits or its place at the very start.
    const char* bad[] = {
        "",
        "Backup do Compactador ZIP do Backup, feito em 2026-12-16 14:05:33 -03:00, com 5 bytes "
        "de origem", // no line end
        "Pasta do próprio backup deixada de fora: X\r\n",
        "Backup do Compactador ZIP do Backup, feito em 2026-13-16 14:05:33 -03:00, com 5 bytes "
        "de origem\r\n",
        "Backup do Compactador ZIP do Backup, feito em 2026-12-16 14:05 -03:00, com 5 bytes de "
        "origem\r\n",
        "Backup do Compactador ZIP do Backup, feito em 2026-12-16 14:05:33 -03:00, com bytes de "
        "origem\r\n",
        "x Backup do Compactador ZIP do Backup, feito em 2026-12-16 14:05:33 -03:00, com 5 bytes "
        "de origem\r\n",
    };
    ArchiveMark mark;
    EXPECT_TRUE(ParseArchiveMark(good, mark));
    for (const char* text : bad)
        EXPECT_FALSE(ParseArchiveMark(text, mark)) << text;
}

TEST(ArchiveComment, FoundThroughTheEndRecordsOnly) {
    // The comment holds an end record's signature, so a search backwards from the end of the file
    // meets this false one before the real record and has to pass over it.
    std::string comment = "Backup do Compactador ZIP do Backup, ... PK\x05\x06 inside\r\n";
    std::string read;
    // With limits this low, even an archive of one folder needs the ZIP64 records.
    for (const ZipLimits& limits : {ZipLimits{}, ZipLimits{10, 1}}) { // plain and ZIP64 ends
        Bytes zip(Zip(comment, limits));
        ASSERT_TRUE(ReadArchiveComment(zip, read));
        EXPECT_EQ(read, comment);
    }
    // An empty comment is a success, not a failure, and it must replace the text left in the
    // string by the loop above.
    Bytes empty(Zip(""));
    ASSERT_TRUE(ReadArchiveComment(empty, read));
    EXPECT_EQ(read, "");

    // The record with no entries is 4 + 18 = 22 bytes, a complete end record, and is still
    // refused. In the last case ten bytes in front move the whole archive, so the recorded
    // directory offset is 10 too small.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a text file", "Backup do Compactador ZIP do Backup, feito em ...\r\n"},
        {"too short", "PK\x05\x06"},
        {"bytes after the comment", Zip(comment) + "x"},
        {"a cut file", Zip(comment).substr(0, Zip(comment).size() - 1)},
        {"an end record with no entries", std::string("PK\x05\x06", 4) + std::string(18, '\0')},
        {"the central directory not where it is said to be", std::string(10, 'x') + Zip(comment)},
    };
    for (const Case& c : cases) {
        Bytes file(c.bytes);
        EXPECT_FALSE(ReadArchiveComment(file, read)) << c.what;
    }
}

} // namespace
