// One archiver run: checks the arguments, lists the sources, writes the archive under a temporary
// name, tests it, and gives it its final name only when it is complete. Everything it needs of
// the system comes in through RunServices. Runs into one folder take turns; each makes room for
// its archive first, and leaves a line in the folder's history.
#pragma once

#include "core/Clock.h"
#include "core/FileSystem.h"
#include "core/run/Options.h"
#include "core/Outcome.h"
#include "core/Output.h"
#include "core/Progress.h"
#include "core/run/RunSettings.h"
#include "core/run/SourceList.h"
#include "core/space/Space.h"

namespace archiver {

struct RunServices {
    FileSystem& files;
    Destination& destination;
    Clock& clock;
    ErrorText errorText;
    Volume& volume;
    BackupFolder& backupFolder;
};

RunResult RunArchiver(const Options& options, const RunSettings& settings, RunServices& services,
                      Progress& progress);

} // namespace archiver
