// The archiver's files in the machine-wide program data folder (C:\ProgramData\Backup): its
// settings file, and the history of runs whose destination could not be written.
#pragma once

#include "core/space/ArchiverConfig.h"

#include <string>

namespace archiver {

// "C:\ProgramData\Backup" or wherever the system keeps machine-wide program data; empty when it
// cannot be asked.
std::wstring MachineBackupFolder();

// The settings from <MachineBackupFolder>\Compactador.ini: the defaults, with a note, when it is
// missing or cannot be read.
ConfigReading LoadArchiverConfig();

} // namespace archiver
