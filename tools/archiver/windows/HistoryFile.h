// Appending a run's line to the history file, under a lock so that two runs never interleave.
#pragma once

#include "Archiver.h"
#include "core/History.h"

#include <string>

namespace archiver {

struct HistoryWritten {
    std::wstring path;      // the file the line went to; empty when none could be written
    bool elsewhere = false; // the destination could not take it: the machine-wide one did
};

// Appends to `folder`\Histórico de backups.txt (folder: \\?\ form ending in '\', or empty when
// the destination is not known), else to the one in the machine-wide program data folder, with
// the destination named in the line.
HistoryWritten AppendRunToHistory(const std::wstring& folder, HistoryEntry entry);

// The line of a finished run: `folder` as for AppendRunToHistory, `given` the archive argument
// (named in the machine-wide history when the folder is not known), `startedLocal` wall-clock
// seconds.
HistoryWritten RecordRun(const std::wstring& folder, const std::wstring& given,
                         const RunResult& result, std::int64_t startedLocal, double seconds);

} // namespace archiver
