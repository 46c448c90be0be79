// A whole run with the input as the series' newest earlier archive, over the tree the seeds were
// made from, taking its unchanged files from it. Whatever the bytes, the run makes an archive
// that holds exactly the tree (read back by an independent reader), or refuses for space on a
// mark that says the archive will be huge; nothing of a damaged archive reaches the new one, and
// the earlier archive is left as it was.
#include "RunBench.h"

using namespace archiver;
using namespace archiver::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<TreeFile> tree = SeedTree();
    const std::string earlier(reinterpret_cast<const char*>(data), size);
    RunBench bench(tree);
    // After the run that made the seeds, as their marks say.
    bench.ExpectTreeAfterRunOver(earlier);
    if (bench.dest.files.at(RunBench::FirstArchive) != earlier)
        Fail("the earlier archive was changed");
    return 0;
}
