// The archiver's settings file, as an administrator (or a damaged disk) leaves it: whatever the
// bytes, the values read stay in the ranges the file allows, and the reserve they give is sound.
#include "FuzzSupport.h"

#include "core/space/ArchiverConfig.h"
#include "core/space/SpaceRules.h"

using namespace archiver;
using namespace archiver::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ConfigReading r = ParseArchiverConfig(std::string(reinterpret_cast<const char*>(data), size));
    const ArchiverConfig& c = r.config;
    if (c.reservePercent > 50 || c.keepNewest < 1 || c.keepNewest > 1000000 ||
        c.reserveMinBytes > (1ull << 50) || c.reserveMaxBytes > (1ull << 50))
        Fail("a value out of its range: " + std::to_string(c.reservePercent) + " % " +
             std::to_string(c.reserveMinBytes) + ".." + std::to_string(c.reserveMaxBytes) +
             ", keep " + std::to_string(c.keepNewest));
    for (std::uint64_t volume : {0ull, 1ull << 30, 3ull << 40, ~0ull}) {
        std::uint64_t reserve = ReserveFor(volume, c);
        if (reserve > std::max(c.reserveMinBytes, c.reserveMaxBytes))
            Fail("a reserve of " + std::to_string(reserve) + " above both bounds");
    }
    return 0;
}
