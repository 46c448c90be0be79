// Where a run's history line goes.
#include "core/run/RunHistory.h"

#include "core/Text.h"
#include "core/space/Calendar.h"

namespace archiver {

// The exit code picks the outcome. Only the default case, a run that failed, fills in the reason,
// and there a refusal for lack of space is told apart from other failures.
HistoryEntry HistoryEntryFor(const RunResult& result, std::int64_t startedLocal, double seconds) {
    HistoryEntry e;
    switch (result.exitCode) {
    case ExitOk:
        e.outcome = HistoryEntry::Made;
        break;
    case ExitPartial:
        e.outcome = HistoryEntry::MadeWithLeftOut;
        break;
    case ExitCancelled:
        e.outcome = HistoryEntry::Cancelled;
        break;
    default:
        e.outcome = result.refusedForSpace ? HistoryEntry::RefusedForSpace : HistoryEntry::Failed;
        e.reason = result.shown;
    }
    // Overrides the outcome chosen above: a run that found nothing to do would otherwise be
    // recorded as having made an archive.
    if (result.unchanged && result.Made()) {
        e.outcome = HistoryEntry::Unchanged;
        e.unchanged = UnchangedText(result);
        e.checkedNow = result.checkedNow;
        const LocalTime& t = result.lastChecked;
        e.lastCheckedLocal = SecondsFromCivil({t.year, t.month, t.day, t.hour, t.minute, t.second});
    }
    e.startedLocal = startedLocal;
    if (!result.archivePath.empty())
        e.archive = result.archivePath.substr(result.archivePath.find_last_of(L'\\') + 1);
    e.files = result.files;
    e.bytes = result.bytesIn;
    e.seconds = seconds;
    e.leftOut = result.leftOut.size();
    e.changed = result.changed.size();
    e.deleted = result.deleted;
    e.reusedFiles = result.reusedFiles;
    e.reusedBytes = result.reusedBytes;
    if (!result.damagedArchive.empty())
        e.damaged = result.damagedArchive.substr(result.damagedArchive.find_last_of(L'\\') + 1);
    return e;
}

// Tries the destination first and the machine-wide folder second. If neither takes the line,
// historyPath stays empty, which is how the caller can tell. The entry is passed by value because
// the second try adds the folder to it.
void RecordRun(BackupFolder& store, const std::wstring& folder, const std::wstring& given,
               HistoryEntry entry, RunResult& result) {
    result.historyPath.clear();
    result.historyElsewhere = false;
    if (!folder.empty()) {
        std::wstring path = folder + HistoryFileName;
        if (store.AppendHistory(path, FormatHistoryLine(entry)) == 0) {
            result.historyPath = DisplayPath(path);
            return;
        }
    }
    std::wstring machine = store.MachineFolder();
    if (machine.empty())
        return;
    // The machine-wide file can hold lines for many destinations, so each must name its own; "?"
    // stands in when not even the argument has text.
    entry.folder = folder.empty() ? given : DisplayPath(folder);
    if (entry.folder.empty())
        entry.folder = L"?";
    std::wstring path = machine + L"\\" + HistoryFileName;
    if (store.AppendHistory(path, FormatHistoryLine(entry)) == 0) {
        result.historyPath = path;
        result.historyElsewhere = true;
    }
}

} // namespace archiver
