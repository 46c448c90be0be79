// Unchanged files taken from the series' newest earlier archive: the rule's every condition, the
// earlier archive chosen, damaged, cut or unmarked, ZIP64 entries, and the setting.
#include "MemoryBytes.h"
#include "RunFixture.h"
#include "ZipReader.h"

#include "core/Text.h"
#include "core/space/ArchiverConfig.h"
#include "core/space/EarlierArchive.h"
#include "core/zip/ArchiveTest.h"
#include "core/zip/ChunkDeflater.h"
#include "testbuild/FaultCheckpoints.h"

#include <functional>

namespace archiver::fake {
namespace {

const std::wstring Dest = L"\\\\?\\C:\\Dest\\";
constexpr std::int64_t Minute = 60ll * 10000000;

// Every file the earlier archive holds is copied from it here, never compressed again, however
// the run's threads are timed: these cases are about what may be taken (the plan that shares the
// taken files between copying and compressing is PlanTest's).
class ReuseTest : public RunTest {
public:
    ReuseTest() {
        files.AddFile(L"C:\\dados\\b.txt", Text(5000).replace(0, 5, "outro"));
        testbuild::FaultPlan plan;
        plan.fault = testbuild::Fault::CopyTaken;
        testbuild::SetFaultPlan(plan);
    }
    ~ReuseTest() override { testbuild::SetFaultPlan({}); }

    // One run into the series "b", ten minutes after the one before.
    RunResult Backup() {
        clock.utcNow += 10 * Minute;
        files.opens.clear();
        RunResult r = Run({L"a", L"C:\\Dest\\b", L"C:\\dados"});
        EXPECT_EQ(r.exitCode, ExitOk) << ToUtf8(r.message);
        return r;
    }

    std::string& Archive(const RunResult& r) { return dest.files.at(L"\\\\?\\" + r.archivePath); }

    // A change that makes the next run write an archive while every file stays as it was (a new
    // empty folder): an unchanged source would get none.
    void ChangeAFolder() { files.AddFolder(L"C:\\dados\\nova " + std::to_wstring(++folders_)); }

    // Every file of the tree is in the archive with its content.
    void ExpectEqualsTree(const RunResult& r) {
        ReadArchive a = ReadZip(Archive(r));
        for (const wchar_t* f :
             {L"a.txt", L"b.txt", L"vazio.txt", L"sub\\ruido.bin", L"sub\\grande.dat"}) {
            std::string name = "dados/" + ToUtf8(f);
            std::replace(name.begin(), name.end(), '\\', '/');
            ASSERT_TRUE(a.entries.count(name)) << name;
            EXPECT_EQ(a.entries[name].data, files.ContentOf(L"C:\\dados\\" + std::wstring(f)))
                << name;
        }
    }

    int Opens(const std::wstring& path) {
        std::wstring key = L"c:\\dados\\" + path;
        return files.opens.count(key) ? files.opens[key] : 0;
    }

    // The offset of an entry's local header in an archive, and of its data.
    static std::size_t LocalOf(const std::string& zip, const std::string& name) {
        std::size_t local;
        for (local = 0;
             (local = zip.find(std::string("PK\x03\x04", 4), local)) != std::string::npos; ++local)
            if (zip.compare(local + 30, name.size(), name) == 0 &&
                Le(zip, local + 26, 2) == name.size())
                return local;
        return std::string::npos;
    }
    static std::size_t DataOf(const std::string& zip, const std::string& name) {
        std::size_t local = LocalOf(zip, name);
        return local == std::string::npos ? local
                                          : local + 30 + name.size() + Le(zip, local + 28, 2);
    }

    // The central header of an entry (the last header of that name: the directory follows the
    // data).
    static std::size_t CentralOf(const std::string& zip, const std::string& name) {
        std::size_t at = zip.rfind(name);
        EXPECT_TRUE(at != std::string::npos && Le(zip, at - 46, 4) == 0x02014b50) << name;
        return at - 46;
    }

    // What a central header says of where an entry's data is and what it holds: its method, its
    // CRC-32 and sizes, its local header's offset.
    struct Pointer {
        std::string method, crcAndSizes, offset;
    };
    static Pointer PointerOf(const std::string& zip, std::size_t central) {
        return {zip.substr(central + 10, 2), zip.substr(central + 16, 12),
                zip.substr(central + 42, 4)};
    }
    static void Point(std::string& zip, std::size_t central, const Pointer& p) {
        zip.replace(central + 10, 2, p.method);
        zip.replace(central + 16, 12, p.crcAndSizes);
        zip.replace(central + 42, 4, p.offset);
    }

private:
    int folders_ = 0;
};

// A fixture of its own for each case of a table.
struct Fresh : ReuseTest {
    void TestBody() override {}
};

TEST_F(ReuseTest, UnchangedFilesAreTakenWholeFromTheEarlierArchiveWithoutOpeningOne) {
    RunResult first = Backup();
    EXPECT_EQ(first.reusedFiles, 0u);
    EXPECT_TRUE(first.earlierArchive.empty());
    ChangeAFolder();
    RunResult second = Backup();
    EXPECT_EQ(second.reusedFiles, 5u);
    EXPECT_EQ(second.reusedBytes, first.bytesIn);
    EXPECT_EQ(second.files, first.files);
    EXPECT_EQ(second.earlierArchive, first.archivePath);
    EXPECT_TRUE(files.opens.empty());
    ExpectEqualsTree(second);
    // The records go on: a third run takes everything from the second archive.
    ChangeAFolder();
    RunResult third = Backup();
    EXPECT_EQ(third.reusedFiles, 5u);
    EXPECT_EQ(third.earlierArchive, second.archivePath);
    ExpectEqualsTree(third);

    // Said in the comment, the window's list, stderr and the history.
    std::string comment = ReadZip(Archive(second)).comment;
    std::wstring said = L"5 arquivos (" + SizeText(first.bytesIn) + L") iguais ao backup anterior";
    EXPECT_NE(comment.find(ToUtf8(said)), std::string::npos) << comment;
    EXPECT_NE(NotesText(second).find(said), std::wstring::npos);
    bool inStderr = false;
    for (const std::wstring& line : StderrLines(second, false))
        inStderr |= line.find(L"unchanged since the earlier archive: 5 files") == 0 &&
                    line.find(L"copied from it: 5, compressed again: 0") != std::wstring::npos;
    EXPECT_TRUE(inStderr);
    std::string history = dest.files.at(Dest + HistoryFileName);
    EXPECT_NE(history.find("iguais ao backup anterior: 5 arquivos"), std::string::npos);
}

// The archive as the build before wrote its records (each in the long form, whose last write is
// its own), made of this run's: the other fields and every byte but the records stay.
std::string WithLongRecords(const std::string& zip) {
    std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    std::size_t count = Le(zip, end + 10, 2), at = Le(zip, end + 16, 4);
    std::string out = zip.substr(0, at);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t name = Le(zip, at + 28, 2), extraLength = Le(zip, at + 30, 2),
                    comment = Le(zip, at + 32, 2);
        std::string extra = zip.substr(at + 46 + name, extraLength), kept;
        EntryRecord record;
        bool recorded = ReadSourceRecord(reinterpret_cast<const std::uint8_t*>(extra.data()),
                                         extra.size(), record);
        for (std::size_t x = 0; x < extra.size(); x += 4 + Le(extra, x + 2, 2))
            if (Le(extra, x, 2) != TagSourceRecord)
                kept += extra.substr(x, 4 + Le(extra, x + 2, 2));
        if (recorded)
            kept += SourceRecordExtra(record, FileTimes{}); // no NTFS time: the long form
        std::string header = zip.substr(at, 46);
        header[30] = static_cast<char>(kept.size() & 0xFF);
        header[31] = static_cast<char>(kept.size() >> 8);
        out += header + zip.substr(at + 46, name) + kept +
               zip.substr(at + 46 + name + extraLength, comment);
        at += 46 + name + extraLength + comment;
    }
    std::string tail = zip.substr(end);
    std::size_t size = out.size() - Le(zip, end + 16, 4);
    for (int b = 0; b < 4; ++b)
        tail[12 + b] = static_cast<char>(size >> 8 * b & 0xFF);
    return out + tail;
}

// The version byte of each record in an archive's central directory.
std::vector<unsigned> RecordVersions(const std::string& zip) {
    std::vector<unsigned> versions;
    for (const auto& [name, entry] : ReadZip(zip).entries) {
        const std::string& x = entry.centralExtra;
        for (std::size_t at = 0; at + 4 <= x.size(); at += 4 + Le(x, at + 2, 2))
            if (Le(x, at, 2) == TagSourceRecord)
                versions.push_back(Le(x, at + 4, 1));
    }
    return versions;
}

TEST_F(ReuseTest, AnArchiveOfTheBuildBeforeIsTakenFromAndItsRecordsGoOnShort) {
    RunResult first = Backup();
    std::string& earlier = Archive(first);
    earlier = WithLongRecords(earlier);
    ASSERT_EQ(RecordVersions(earlier), std::vector<unsigned>(5, 1));
    ChangeAFolder();
    RunResult second = Backup();
    EXPECT_EQ(second.reusedFiles, 5u);
    EXPECT_TRUE(files.opens.empty());
    ExpectEqualsTree(second);
    EXPECT_EQ(RecordVersions(Archive(second)), std::vector<unsigned>(5, 2));
}

TEST_F(ReuseTest, ThousandsAreSetApartInTheCount) {
    RunResult r;
    r.reusedFiles = 1987;
    r.reusedBytes = 4400000000ull;
    EXPECT_EQ(ReusedText(r), L"1 987 arquivos (4,10 GB) iguais ao backup anterior");
}

// Each condition of the rule failing alone: the file is read and compressed anew, with the
// content it has now (same size, so that a wrongly taken entry shows), and the others are taken.
TEST_F(ReuseTest, EachConditionFailingAloneMakesTheFileCompressedAnew) {
    const std::wstring A = L"C:\\dados\\a.txt";
    struct Case {
        const char* name;
        std::function<void(ReuseTest&)> beforeFirst;
        std::function<void(FileInfo&)> between;
    };
    const Case cases[] = {
        {"size", nullptr, [](FileInfo& i) { i.size += 1; }},
        {"last-write time", nullptr, [](FileInfo& i) { i.modified += 1; }},
        {"change time (rewritten, old time restored)", nullptr,
         [](FileInfo& i) { i.changeTime += 1; }},
        {"file ID", nullptr, [](FileInfo& i) { i.fileId += 1; }},
        {"volume serial", nullptr, [](FileInfo& i) { i.volumeSerial += 1; }},
        {"not stable: written just before the run",
         [](ReuseTest& t) {
             FileInfo& i = t.files.InfoOf(L"C:\\dados\\a.txt");
             i.modified = i.changeTime = t.clock.utcNow + 10 * Minute - 10000000;
         },
         [](FileInfo&) {}},
        {"no change time", [](ReuseTest& t) { t.files.InfoOf(L"C:\\dados\\a.txt").changeTime = 0; },
         [](FileInfo&) {}},
        {"no file ID", [](ReuseTest& t) { t.files.InfoOf(L"C:\\dados\\a.txt").fileId = 0; },
         [](FileInfo&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh t;
        if (c.beforeFirst)
            c.beforeFirst(t);
        t.Backup();
        std::string& content = t.files.ContentOf(A);
        content[10] = '#';
        c.between(t.files.InfoOf(A));
        if (t.files.InfoOf(A).size != content.size())
            content += "+";
        RunResult r = t.Backup();
        EXPECT_EQ(t.Opens(L"a.txt"), 1);
        EXPECT_EQ(r.reusedFiles, 4u);
        t.ExpectEqualsTree(r);
    }
}

TEST_F(ReuseTest, TwoFilesOfOneSizeSwappedWithTheirTimesAreBothReadAnew) {
    Backup();
    const std::wstring A = L"C:\\dados\\a.txt", B = L"C:\\dados\\b.txt";
    ASSERT_EQ(files.ContentOf(A).size(), files.ContentOf(B).size());
    std::swap(files.ContentOf(A), files.ContentOf(B));
    std::swap(files.InfoOf(A), files.InfoOf(B)); // renamed: the IDs go with the files
    RunResult r = Backup();
    EXPECT_EQ(Opens(L"a.txt"), 1);
    EXPECT_EQ(Opens(L"b.txt"), 1);
    EXPECT_EQ(r.reusedFiles, 3u);
    ExpectEqualsTree(r);
}

TEST_F(ReuseTest, ANewFileIsReadAndADeletedOneIsGone) {
    Backup();
    files.Remove(L"C:\\dados\\sub\\ruido.bin");
    files.AddFile(L"C:\\dados\\sub\\ruido.bin", Noise(100000, 9), SomeTime); // new, same name
    files.AddFile(L"C:\\dados\\novo.txt", "novo");
    files.Remove(L"C:\\dados\\vazio.txt");
    RunResult r = Backup();
    EXPECT_EQ(r.reusedFiles, 3u);
    EXPECT_EQ(Opens(L"novo.txt"), 1);
    EXPECT_EQ(Opens(L"sub\\ruido.bin"), 1);
    ReadArchive a = ReadZip(Archive(r));
    EXPECT_EQ(a.entries.count("dados/vazio.txt"), 0u);
    EXPECT_EQ(a.entries["dados/novo.txt"].data, "novo");
    EXPECT_EQ(a.entries["dados/sub/ruido.bin"].data, Noise(100000, 9));
}

TEST_F(ReuseTest, AnAttributeChangedAloneGoesInTheHeaderAndTheDataIsTaken) {
    Backup();
    files.InfoOf(L"C:\\dados\\a.txt").attributes |= attributes::Hidden;
    files.InfoOf(L"C:\\dados\\b.txt").modified; // untouched
    RunResult r = Backup();
    EXPECT_EQ(r.reusedFiles, 5u);
    ReadArchive a = ReadZip(Archive(r));
    EXPECT_EQ(a.entries["dados/a.txt"].externalAttrs & 0xFF,
              attributes::Archive | attributes::Hidden);
    EXPECT_EQ(a.entries["dados/b.txt"].externalAttrs & 0xFF, attributes::Archive);
}

// A damaged entry in the earlier archive, in its data or in its local header: the run still makes
// a sound archive equal to the tree, compresses every file it would have taken from the source,
// and says so; the earlier archive is left as it was.
TEST_F(ReuseTest, ADamagedEarlierArchiveIsCaughtSaidAndNotSpread) {
    for (bool header : {false, true}) {
        SCOPED_TRACE(header ? "local header" : "data");
        Fresh t;
        RunResult first = t.Backup();
        std::string& earlier = t.Archive(first);
        std::size_t at = DataOf(earlier, "dados/a.txt");
        ASSERT_NE(at, std::string::npos);
        if (header)
            earlier[earlier.rfind(std::string("PK\x03\x04", 4), at) + 32] ^= 0x20; // its name
        else
            earlier[at + 20] ^= 0x01;
        std::string damaged = earlier;
        t.ChangeAFolder();
        RunResult r = t.Backup();
        EXPECT_EQ(r.exitCode, ExitOk);
        EXPECT_EQ(r.damagedArchive, first.archivePath);
        EXPECT_EQ(r.damagedEntries, 5u);
        EXPECT_EQ(r.reusedFiles, 0u);
        EXPECT_EQ(t.Opens(L"a.txt"), 1);
        EXPECT_EQ(t.Opens(L"b.txt"), 1);
        t.ExpectEqualsTree(r);
        EXPECT_EQ(t.Archive(first), damaged);
        std::wstring name = first.archivePath;
        EXPECT_NE(NotesText(r).find(L"O backup anterior \"" + name + L"\" está danificado"),
                  std::wstring::npos);
        EXPECT_NE(ReadZip(t.Archive(r)).comment.find("danificado"), std::string::npos);
        bool inStderr = false;
        for (const std::wstring& line : StderrLines(r, false))
            inStderr |= line == L"the earlier archive is damaged: " + name +
                                    L" (5 of its entries compressed again from the source)";
        EXPECT_TRUE(inStderr);
        EXPECT_NE(t.dest.files.at(Dest + HistoryFileName).find("backup anterior danificado: b.zip"),
                  std::string::npos);
    }
}

// Entries whose central headers point at the data of another, where a local header of their name
// waits: each reads sound on its own. The archive is found damaged (by where the entry lies, or
// by another entry), and nothing at all is taken from it.
TEST_F(ReuseTest, AnEntryPointingAtOtherDataIsDamageAndNothingIsTakenFromThatArchive) {
    const std::string A = "dados/a.txt", B = "dados/b.txt";
    // A ZIP the user keeps among the files, holding a stored "dados/a.txt" of a.txt's size.
    const std::string innerData = Noise(5000, 77);
    ZipEntry inner;
    inner.name = A;
    inner.crc =
        Crc32Of(0, reinterpret_cast<const std::uint8_t*>(innerData.data()), innerData.size());
    inner.compressedSize = inner.uncompressedSize = innerData.size();
    const std::string innerLocal = LocalHeader(inner, {});
    const std::string innerZip = innerLocal + innerData + Noise(3000, 78);
    struct Case {
        const char* name;
        std::function<void(std::string&)> spoil;
    };
    const Case cases[] = {
        {"a.txt pointed at b.txt's data, b.txt's local header renamed a.txt",
         [&](std::string& zip) {
             Point(zip, CentralOf(zip, A), PointerOf(zip, CentralOf(zip, B)));
             zip[LocalOf(zip, B) + 30 + 6] = 'a';
         }},
        {"a.txt and b.txt given each other's data, b.txt's local header renamed a.txt",
         [&](std::string& zip) {
             Pointer a = PointerOf(zip, CentralOf(zip, A)), b = PointerOf(zip, CentralOf(zip, B));
             Point(zip, CentralOf(zip, A), b);
             Point(zip, CentralOf(zip, B), a);
             zip[LocalOf(zip, B) + 30 + 6] = 'a';
         }},
        {"a.txt pointed into a ZIP among the user's files",
         [&](std::string& zip) {
             std::size_t local = zip.find(innerLocal);
             ASSERT_NE(local, std::string::npos); // stored as it is: it does not compress
             std::string offset;
             for (int i = 0; i < 4; ++i)
                 offset += static_cast<char>(local >> (8 * i));
             Point(zip, CentralOf(zip, A),
                   {innerLocal.substr(8, 2), innerLocal.substr(14, 12), offset});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh t;
        t.files.AddFile(L"C:\\dados\\interno.zip", innerZip);
        RunResult first = t.Backup();
        c.spoil(t.Archive(first));
        t.ChangeAFolder();
        RunResult r = t.Backup();
        EXPECT_EQ(r.exitCode, ExitOk);
        t.ExpectEqualsTree(r);
        EXPECT_EQ(ReadZip(t.Archive(r)).entries["dados/interno.zip"].data, innerZip);
        EXPECT_EQ(r.damagedArchive, first.archivePath);
        EXPECT_EQ(r.damagedEntries, first.files);
        EXPECT_EQ(r.reusedFiles, 0u);
        EXPECT_EQ(t.Opens(L"a.txt"), 1);
    }
}

// While a large entry is copied from the earlier archive, the progress moves with each piece and
// a cancel stops the copy before the next one.
TEST_F(ReuseTest, ACancelStopsTheCopyOfALargeTakenEntry) {
    const std::size_t size = 3u << 20;
    files.AddFile(L"C:\\dados\\sub\\muito.bin", Noise(size, 3));
    RunResult first = Backup();
    const std::wstring earlierPath = L"\\\\?\\" + first.archivePath;
    const std::size_t data = DataOf(Archive(first), "dados/sub/muito.bin");
    ASSERT_NE(data, std::string::npos);
    int reads = 0;
    std::uint64_t doneAtFirst = 0, doneAtCancel = 0;
    dest.archiveRead = [&](const std::wstring& path, std::uint64_t offset) {
        if (path != earlierPath || offset < data || offset >= data + size)
            return;
        if (++reads == 1)
            doneAtFirst = progress.bytesDone;
        if (reads == 2) { // the first piece is copied
            doneAtCancel = progress.bytesDone;
            progress.cancel = true;
        }
    };
    clock.utcNow += 10 * Minute;
    ChangeAFolder();
    RunResult r = Run({L"a", L"C:\\Dest\\b", L"C:\\dados"});
    dest.archiveRead = nullptr;
    EXPECT_EQ(r.exitCode, ExitCancelled);
    EXPECT_EQ(reads, 2);
    EXPECT_GT(doneAtCancel, doneAtFirst);
    EXPECT_LT(doneAtCancel, doneAtFirst + size);
    // Only the earlier archive and the history are left.
    for (const auto& [name, bytes] : dest.files)
        EXPECT_TRUE(name == earlierPath || name == Dest + HistoryFileName) << ToUtf8(name);
}

// The newest archive by its mark, whatever the names; one cut or unmarked is passed over.
TEST_F(ReuseTest, TheNewestReadableMarkedArchiveOfTheSeriesIsChosen) {
    RunResult older = Backup();
    files.ContentOf(L"C:\\dados\\a.txt")[0] = '!';
    files.InfoOf(L"C:\\dados\\a.txt").modified -= Minute;
    RunResult newer = Backup();
    ASSERT_EQ(newer.reusedFiles, 4u);
    // The names swapped: the mark, not the name, says which is newer.
    std::swap(Archive(older), Archive(newer));
    ChangeAFolder();
    RunResult r = Backup();
    EXPECT_EQ(r.earlierArchive, older.archivePath);
    EXPECT_EQ(r.reusedFiles, 5u);
    ExpectEqualsTree(r);

    struct Case {
        const char* name;
        std::function<void(std::string&)> spoil;
    };
    const Case cases[] = {
        {"cut", [](std::string& zip) { zip.resize(zip.size() - 30); }},
        {"not a ZIP", [](std::string& zip) { zip.assign(zip.size(), 'x'); }},
        {"central directory damaged",
         [](std::string& zip) { zip[zip.rfind(std::string("PK\x01\x02", 4))] = 'Q'; }},
        {"unmarked",
         [](std::string& zip) {
             std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
             zip[end + 22] = 'X'; // the mark's first letter
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh t;
        RunResult first = t.Backup();
        t.ChangeAFolder();
        RunResult second = t.Backup();
        c.spoil(t.Archive(second));
        t.ChangeAFolder();
        RunResult third = t.Backup();
        EXPECT_EQ(third.earlierArchive, first.archivePath);
        EXPECT_EQ(third.reusedFiles, 5u);
        if (std::string(c.name) == "central directory damaged") {
            std::vector<std::wstring> lines = StderrLines(third, false);
            EXPECT_NE(std::find(lines.begin(), lines.end(),
                                L"an earlier archive of the series cannot be read, passed over: " +
                                    second.archivePath),
                      lines.end());
        }
        t.ExpectEqualsTree(third);
    }
}

TEST_F(ReuseTest, OfTwoArchivesMadeInOneSecondTheLaterNamedIsChosen) {
    Backup();
    files.ContentOf(L"C:\\dados\\a.txt")[0] = '!';
    files.InfoOf(L"C:\\dados\\a.txt").modified -= Minute;
    RunResult second = Run({L"a", L"C:\\Dest\\b", L"C:\\dados"}); // the clock stands still
    ASSERT_EQ(second.archivePath, L"C:\\Dest\\b (2).zip");
    ChangeAFolder();
    RunResult third = Run({L"a", L"C:\\Dest\\b", L"C:\\dados"});
    EXPECT_EQ(third.earlierArchive, second.archivePath);
    EXPECT_EQ(third.reusedFiles, 5u);
}

TEST_F(ReuseTest, NoEarlierArchiveAtAllCompressesEverything) {
    RunResult first = Backup();
    Archive(first).resize(10);
    RunResult r = Backup();
    EXPECT_TRUE(r.earlierArchive.empty());
    EXPECT_EQ(r.reusedFiles, 0u);
    EXPECT_EQ(Opens(L"a.txt"), 1);
    ExpectEqualsTree(r);
}

TEST_F(ReuseTest, ZIP64EntriesAreTakenWholeAndTheirNewHeadersAreZIP64) {
    settings.limits.max32 = 1 << 20; // grande.dat, 2.6 MB, needs ZIP64 sizes
    settings.limits.max16 = 4;       // and the entry count
    RunResult first = Backup();
    files.InfoOf(L"C:\\dados\\a.txt").attributes |= attributes::Hidden;
    RunResult r = Backup();
    EXPECT_EQ(r.reusedFiles, 5u);
    std::string zip = Archive(r);
    auto archive = EarlierArchive::Read(std::make_unique<MemoryArchive>(zip), L"novo");
    ASSERT_TRUE(archive);
    const EarlierEntry* big = archive->Find("dados/sub/grande.dat");
    ASSERT_TRUE(big);
    const std::string& content = files.ContentOf(L"C:\\dados\\sub\\grande.dat");
    EXPECT_EQ(big->data.uncompressedSize, content.size());
    EXPECT_EQ(big->data.crc,
              Crc32Of(0, reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
    EXPECT_TRUE(archive->Sound("dados/sub/grande.dat", big->data));
    // Its local header has the ZIP64 field with both sizes.
    std::size_t data = DataOf(zip, "dados/sub/grande.dat");
    EXPECT_EQ(Le(zip, zip.rfind("dados/sub/grande.dat", data) - 30 + 22, 4), 0xFFFFFFFFu);
    MemoryBytes whole(zip);
    EXPECT_TRUE(TestArchive(whole, 8).ok);
}

TEST_F(ReuseTest, TheSettingTurnsItOff) {
    Backup();
    settings.config.reuse = false;
    RunResult r = Backup();
    EXPECT_EQ(r.reusedFiles, 0u);
    EXPECT_EQ(Opens(L"a.txt"), 1);
    ExpectEqualsTree(r);
    EXPECT_FALSE(ParseArchiverConfig("[Compactador]\r\nReaproveitar=0\r\n").config.reuse);
    ConfigReading odd = ParseArchiverConfig("[Compactador]\nReaproveitar=sim\n");
    EXPECT_TRUE(odd.config.reuse);
    EXPECT_EQ(odd.notes.size(), 1u);
}

} // namespace
} // namespace archiver::fake
