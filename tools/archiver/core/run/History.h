// The history of runs kept in the destination folder: one line per run, in Portuguese, in a
// file Notepad shows right (UTF-8 with a BOM, CRLF), trimmed to the last runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace archiver {

constexpr const wchar_t* HistoryFileName = L"Histórico de backups.txt";
constexpr std::size_t HistoryLinesKept = 1000;

struct HistoryEntry {
    enum Outcome { Made, MadeWithLeftOut, RefusedForSpace, Failed, Cancelled, Unchanged };
    Outcome outcome = Made;
    std::int64_t startedLocal = 0; // wall-clock seconds since 1970 when the run began
    std::wstring archive;          // the archive's file name, when one was made or kept
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    double seconds = 0;
    std::uint64_t leftOut = 0;
    std::uint64_t changed = 0;
    std::vector<std::wstring> deleted; // deleted to make room, in the order they went
    std::uint64_t reusedFiles = 0;     // taken unchanged from the earlier archive
    std::uint64_t reusedBytes = 0;
    std::wstring damaged;              // the earlier archive found damaged (its file name)
    std::wstring reason;               // what went wrong, in Portuguese
    std::wstring folder;               // the destination, for a history kept elsewhere
    // Nothing changed: the sentence that says which archive stays the current backup, and
    // whether this run read it through and checked it, or when that was last done.
    std::wstring unchanged;
    bool checkedNow = false;
    std::int64_t lastCheckedLocal = 0;
};

// One line, UTF-8, ending in CRLF, with no other line break in it: fields separated by " | ".
std::string FormatHistoryLine(const HistoryEntry& entry);

// When the archive named `archive` was last read through and checked by a run that found nothing
// changed, by the history's bytes: the local start time of the newest such line, or 0.
std::int64_t LastCheckOf(const std::string& history, const std::wstring& archive);

// The whole history file after `line` is appended to `existing` (its bytes, possibly empty or
// without a BOM): a BOM, then the last `keep` lines, each ending in CRLF.
std::string AppendHistoryLine(const std::string& existing, const std::string& line,
                              std::size_t keep = HistoryLinesKept);

} // namespace archiver
