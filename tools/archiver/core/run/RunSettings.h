// How a run is made: what the ZIP format needs (threads, deflate level, the ZIP64 limits) and the
// destination's space rule.
#pragma once

#include "core/space/ArchiverConfig.h"
#include "core/zip/Packing.h"

namespace archiver {

struct RunSettings : ZipSettings {
    ArchiverConfig config; // the administrator's rule for the destination's space
};

} // namespace archiver
