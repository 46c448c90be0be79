// The read-back test of a written archive. Whatever the bytes, an archive it passes must read
// whole by an independent reader, with the same number of entries.
#include "FuzzSupport.h"
#include "ReadBack.h"

#include "core/zip/ArchiveTest.h"

using namespace archiver;
using namespace archiver::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // The count the end records give, which the writer hands the test as the entries it wrote.
    std::uint64_t count = 0;
    EndRecords end;
    if (ReadEndRecords(bytes, end))
        count = end.count;
    InputArchive archive(bytes);
    // Two threads in small runs: the batches' split and their order are read too.
    ArchiveTestResult result = TestArchive(archive, count, 2, 64 * 1024);
    if (!result.ok)
        return 0;
    try {
        ReadBackArchive read = ReadBack(bytes);
        if (read.entries.size() != result.entries)
            Fail("the test passed " + std::to_string(result.entries) +
                 " entries, the reader found " + std::to_string(read.entries.size()));
    } catch (const std::exception& e) {
        Fail(std::string("the test passed an archive that does not read back: ") + e.what());
    }
    return 0;
}
