// A finished run's line in the history: in the destination folder's history file, or, when that
// cannot take it, in the machine-wide one with the destination named in the line.
#pragma once

#include "core/run/History.h"
#include "core/Outcome.h"
#include "core/space/Space.h"

#include <cstdint>
#include <string>

namespace archiver {

// The line a run leaves. `startedLocal`: wall-clock seconds when it began.
HistoryEntry HistoryEntryFor(const RunResult& result, std::int64_t startedLocal, double seconds);

// Appends `entry` to `folder`\Histórico de backups.txt (`folder` ending in '\', or empty when the
// destination is not known), else to the machine-wide one, naming the destination there (or
// `given`, the archive argument, when it is not known). Sets result.historyPath and
// result.historyElsewhere.
void RecordRun(BackupFolder& store, const std::wstring& folder, const std::wstring& given,
               HistoryEntry entry, RunResult& result);

} // namespace archiver
