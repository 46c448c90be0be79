// How a run ended and what it left out, and every text that says so: in Portuguese for the
// window, the archive's comment and the message box, in English for stderr.
#pragma once

#include "core/LocalTime.h"
#include "core/SystemErrors.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace archiver {

// Process exit codes; tools/archiver/README.md lists them for callers.
enum ExitCode : int {
    ExitOk = 0,
    ExitUsage = 1,         // bad command line: unknown command or switch, no archive, no source
    ExitSourceMissing = 2, // a source folder or file does not exist
    ExitReadFailed = 3,    // nothing at all could be read; no archive is left behind
    ExitWriteFailed = 4,   // the archive could not be written (folder missing, disk full, ...)
    ExitCancelled = 5,     // the user closed the progress window
    ExitInternal = 6,      // out of memory or another unexpected failure
    ExitPartial = 7,       // the archive was made, with files left out that could not be read
};

enum class Language { English, Portuguese };

// A run that ends early: the exit code, the message for stderr and the one the user reads.
struct Failure {
    int code;
    std::wstring message;
    std::wstring shown;
};

[[noreturn]] inline void Fail(int code, std::wstring message, std::wstring shown) {
    throw Failure{code, std::move(message), std::move(shown)};
}

// A file or folder that is not in the archive, and why.
struct LeftOut {
    enum Why { CannotOpen, CannotRead, CannotList, NameTooLong, NameInvalid };
    std::wstring path;
    Why why = CannotOpen;
    SystemError error = 0;  // the system's error, for the first three
    std::wstring errorText; // and its text
};

// "path: reason".
std::wstring Describe(const LeftOut& item, Language language);

// The failures a run ends with, each with its exit code and both texts; thrown where they happen
// (`throw failed::Cancelled();`). Paths are given as the user reads them.
namespace failed {
Failure Cancelled();
Failure ArchiveNameInvalid(const std::wstring& error);
Failure FolderMissing(const std::wstring& given);
Failure CannotCreate(const std::wstring& folder, const std::wstring& error);
Failure NothingRead(const LeftOut& first);
Failure TestFailed(const std::wstring& problem);
Failure CannotName(const std::wstring& path, const std::wstring& error);
Failure CannotWrite(const std::wstring& folder, const std::wstring& error);
Failure OutOfMemory();
Failure Internal(const std::wstring& what);
Failure SourceMissing(const std::wstring& given);
Failure SourceUnreadable(const std::wstring& given, const std::wstring& error);
// A worker's failure (out of memory, or deflate's) while compressing `path`.
Failure CompressionFailed(bool outOfMemory, const std::wstring& path);
Failure ThreadNotStarted();
Failure HeaderLimit(const std::wstring& path);
} // namespace failed

// A message of the space rules in English (stderr) and Portuguese (the user's).
struct SpaceMessage {
    std::wstring english;
    std::wstring shown;
};
// The destination is FAT32 and the archive reaches 4 GB: foreseen, or `whileWriting`.
SpaceMessage FatText(const std::wstring& folder, bool whileWriting);
// The archive does not fit: what it needs, what is free, and why deleting did not help.
struct Shortage {
    std::uint64_t needed = 0; // the estimate and the reserve
    std::uint64_t reserve = 0;
    std::uint64_t freeBytes = 0;
    std::uint64_t freeable = 0;     // what deleting every archive that may go would free
    std::size_t deletedAnyway = 0;  // deleted before it turned out not to fit
    bool deletionOff = false;       // the settings forbid deleting
};
SpaceMessage ShortageText(const std::wstring& folder, const Shortage& shortage);
// Writing stopped to keep the reserve free; `lastFree` is what the disk had left.
SpaceMessage ReserveStopText(const std::wstring& folder, std::uint64_t reserve,
                             std::uint64_t lastFree);

// The progress window's and the message box's fixed words.
namespace shown {
constexpr const wchar_t* BoxTitle = L"Backup - arquivo de backup";
constexpr const wchar_t* WindowTitle = L"Backup - criando o arquivo";
constexpr const wchar_t* Adding = L"Adicionando:";
constexpr const wchar_t* Cancel = L"Cancelar";
constexpr const wchar_t* Waiting = L"Aguardando o fim de outro backup nesta pasta...";
constexpr const wchar_t* Listing = L"Listando os arquivos...";
constexpr const wchar_t* Checking = L"Nada mudou; conferindo o backup atual...";
constexpr const wchar_t* Cancelling = L"Cancelando...";
constexpr const wchar_t* Made = L"Arquivo de backup criado:";
constexpr const wchar_t* Current = L"Backup atual:";
constexpr const wchar_t* Close = L"Fechar";
// What assistive tools call the bar and the list of what was left out, changed or deleted.
constexpr const wchar_t* ProgressName = L"Andamento do backup";
constexpr const wchar_t* NotesName = L"Detalhes do backup";
} // namespace shown
// The window's counts: while listing ("12 arquivos, 1,5 MB"), and while packing ("1,0 MB de 2,0 MB").
std::wstring ListedText(std::uint64_t files, std::uint64_t bytes);
std::wstring PackedText(std::uint64_t done, std::uint64_t total);

// What the archiver writes in Portuguese into files, in UTF-8: the mark at the start of the
// archive's comment (read back, too) and the words of the history's lines.
namespace written {
constexpr char MarkStart[] = "Backup do Compactador ZIP do Backup, feito em ";
constexpr char MarkWith[] = ", com "; // between the time and the source's bytes
constexpr char MarkEnd[] = " bytes de origem";
constexpr const char* Made = "feito";
constexpr const char* MadeWithLeftOut = "feito, com arquivos deixados de fora";
constexpr const char* RefusedForSpace = "recusado por falta de espa\xC3\xA7o";
constexpr const char* Failed = "falhou";
constexpr const char* Cancelled = "cancelado";
constexpr const char* File = " arquivo | ";
constexpr const char* Files = " arquivos | ";
constexpr const char* Bytes = " bytes | ";
constexpr const char* LeftOut = " | deixados de fora: ";
constexpr const char* Changed = " | alterados durante o backup: ";
constexpr const char* Deleted = " | apagados para dar espa\xC3\xA7o: ";
constexpr const char* NoneDeleted = "nenhum";
constexpr const char* Folder = " | pasta: ";
constexpr const char* Reason = " | motivo: ";
constexpr const char* Reused = " | iguais ao backup anterior: ";
constexpr const char* ReusedFile = " arquivo, ";
constexpr const char* ReusedFiles = " arquivos, ";
constexpr const char* ReusedBytes = " bytes";
constexpr const char* Damaged = " | backup anterior danificado: ";
// A run that found nothing changed: its outcome, then whether it read the kept archive through.
constexpr const char* Unchanged = "nada mudou";
constexpr const char* CheckedNow = " | lido por inteiro e conferido agora: sem erros";
constexpr const char* CheckedBefore = " | lido por inteiro e conferido pela \xC3\xBAltima vez em ";
} // namespace written

// The command line's errors, in English: stderr's and the message box's details, followed by the
// usage. The archive argument's two are carried by failed::ArchiveNameInvalid.
namespace commandLine {
constexpr const wchar_t* NoCommand = L"no command given";
std::wstring UnknownCommand(const std::wstring& given);
std::wstring UnknownSwitch(const std::wstring& given);
constexpr const wchar_t* NoArchive = L"no archive name given";
constexpr const wchar_t* EmptySource = L"an empty source name was given";
constexpr const wchar_t* NoSource = L"no folder or file to add was given";
constexpr const wchar_t* EmptyArchiveName =
    L"the archive name is empty: give a file name, or a date format with -ag";
// `stem`, the archive's name without ".zip", holds a character no file name may hold.
std::wstring ArchiveNameNotAllowed(const std::wstring& stem);
constexpr const wchar_t* Usage =
    L"usage: archiver a [-ag<format>] [-quiet] [--] <archive> <folder or file>...\n"
    L"  -ag<format>  append the date and time to the archive name: YYYY year, MMM month\n"
    L"               name, MM month (minutes after HH), DD day, HH hour\n"
    L"  -quiet       no window; messages go to stderr\n"
    L"An archive name ending in \\ names the folder; the archive is then named by the date.";
} // namespace commandLine
// stderr's text for a command line that cannot be run: the parser's error and the usage.
std::wstring CommandLineErrorText(const std::wstring& error);
// The message box's: the same details after a line in Portuguese.
std::wstring InvalidCommandLineText(const std::wstring& error);

// The notes on the archiver's settings file, in English for stderr: a line that was not used, why,
// and what stands in its place; the file, named in front of each; a file that could not be read.
namespace settingsFile {
enum Damage {
    OtherSection,   // a section other than [Compactador]
    NotKeyValue,    // a line with no '='
    ReservePercent, // each value that could not be read, by its key
    ReserveMinimum,
    ReserveMaximum,
    KeepNewest,
    DeleteOld,
    Priority,
    Reuse,
    CheckDays,
    UnknownKey,
};
// `line` as it stands in the file, trimmed; `number` from 1.
std::wstring LineNote(int number, const std::wstring& line, Damage damage);
std::wstring InFile(const std::wstring& path, const std::wstring& note);
std::wstring NotRead(const std::wstring& path, const std::wstring& error);
} // namespace settingsFile

// stderr's lines for a note (on the settings, on the history) and for an error of the progress
// window's handlers, which ends that message only.
std::wstring NoteLine(const std::wstring& note);
std::wstring WindowErrorLine(const std::wstring& error);

// What the test of the written archive found wrong, in English and UTF-8, naming the entries as the
// archive stores them; failed::TestFailed carries it.
namespace readBack {
// What could not be read: a part of the archive, for CannotRead.
std::string TheData(const std::string& name);
std::string TheLocalHeader(const std::string& name);
constexpr const char* TheEnd = "the end of the archive";
constexpr const char* TheZip64End = "the ZIP64 end record";
constexpr const char* TheCentralDirectory = "the central directory";
std::string CannotRead(const std::string& part);
// The end records and the central directory.
constexpr const char* NoEndRecord = "no end of central directory record";
constexpr const char* NoZip64Locator = "no ZIP64 end record locator";
constexpr const char* NoZip64End = "no ZIP64 end record";
constexpr const char* DirectoryMisplaced =
    "the central directory does not end where the end records begin";
constexpr const char* SeveralDisks = "the end records claim more than one disk";
std::string EntryCount(std::uint64_t count, std::uint64_t expected);
std::string CentralEntryDamaged(std::uint64_t number); // from 1
std::string Zip64FieldShort(const std::string& name);
// An entry's local header and data.
std::string LocalHeaderMissing(const std::string& name);
std::string LocalHeaderNames(const std::string& name, const std::string& other);
// `field`: "flags", "method", "CRC", "compressed size" or "size".
std::string LocalHeaderDiffers(const std::string& name, const std::string& field);
std::string DataPastEnd(const std::string& name);
// Where the entry lies overlaps another entry or the central directory.
std::string EntryOverlaps(const std::string& name);
std::string StoredSizesDiffer(const std::string& name);
std::string DeflateEndsEarly(const std::string& name);
std::string DeflateDamaged(const std::string& name);
std::string DeflateShort(const std::string& name);
std::string UnknownMethod(const std::string& name);
std::string SizeDiffers(const std::string& name, std::uint64_t holds, std::uint64_t size);
std::string CrcDiffers(const std::string& name);
// The test itself could not go on: `error`, an exception's text.
std::string TestError(const std::string& error);
} // namespace readBack

struct RunResult {
    int exitCode = ExitOk;
    std::wstring message;     // what went wrong, naming the file; empty on success
    std::wstring shown;       // the same for the user, in Portuguese
    std::wstring archivePath; // the archive made, on success
    std::uint64_t files = 0;
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0;
    double testSeconds = 0;            // the test of the written archive
    std::vector<LeftOut> leftOut;      // could not be read, or a name that cannot be stored
    std::vector<std::wstring> changed; // changed while being read; stored as read
    std::wstring excludedFolder;       // the archive's folder, left out of a source holding it
    std::vector<std::wstring> earlierArchives; // earlier archives in a source that is that folder
    std::vector<std::wstring> deleted; // earlier archives deleted to make room, in that order
    bool refusedForSpace = false;      // the archive would not fit: nothing written or deleted
    std::uint64_t estimate = 0;        // the size the archive was expected to have
    bool freeKnown = false;
    std::uint64_t freeAfter = 0;   // free on the destination once the archive was named
    std::wstring historyPath;      // where the run's line went; empty when nowhere
    bool historyElsewhere = false; // it went to the machine-wide one: the destination refused it
    // Milliseconds from the start of the run to the end of each phase, for the statistics.
    std::uint64_t listedMs = 0, writtenMs = 0, finishedMs = 0;
    // The lock and the room made before writing.
    std::uint64_t spaceMs = 0;
    // Files unchanged since the series' earlier archive (named), which holds them: copied from
    // it, or compressed again from the source where that was the quicker (reusedFiles less
    // copiedFiles).
    std::wstring earlierArchive;
    std::uint64_t reusedFiles = 0, reusedBytes = 0, copiedFiles = 0;
    // An earlier archive found damaged, and how many of its entries were compressed again from
    // the source instead.
    std::wstring damagedArchive;
    std::uint64_t damagedEntries = 0;
    // Newer archives of the series passed over because they could not be read.
    std::vector<std::wstring> unreadableEarlier;
    // Nothing changed since the archive archivePath names, made at keptMade (local time): no
    // archive was written, and that one stays the current backup. It was read through and
    // checked by this run (checkedNow), or last at lastChecked.
    bool unchanged = false;
    LocalTime keptMade;
    bool checkedNow = false;
    LocalTime lastChecked;
    // A read through the kept archive found it damaged (named in damagedArchive): what was wrong.
    std::wstring checkProblem;

    bool Made() const { return exitCode == ExitOk || exitCode == ExitPartial; }
};

// The heading of the files left out in NotesText, each then on a line of its own after two spaces.
constexpr const wchar_t* LeftOutHeading = L"Deixados de fora (não puderam ser lidos):";

// What a made archive leaves out or holds as changed, line by line ("\r\n" after each); empty
// when nothing. The archive's comment and the window's list both show it.
std::wstring NotesText(const RunResult& result);

// "1 987 arquivos (4,1 GB) iguais ao backup anterior"; empty when none was taken.
std::wstring ReusedText(const RunResult& result);
// That the earlier archive is damaged, naming it; empty when it is not.
std::wstring DamagedText(const RunResult& result);

// "Nada mudou desde o backup de 16/12/2026 09:00; ele continua sendo o backup atual".
std::wstring UnchangedText(const RunResult& result);
// When the kept archive was read through and checked: "conferido agora" or "conferido em ...".
std::wstring CheckedText(const RunResult& result);

// The earlier archives deleted to make room, for the window's list; empty when none.
std::wstring DeletedText(const RunResult& result);
// The free space left on the destination, for the window.
std::wstring FreeSpaceText(const RunResult& result);

// The window's texts for a made archive, or for one kept as the current backup.
std::wstring OutcomeCaption(const RunResult& result);
// The words before the archive's path.
std::wstring OutcomeLabel(const RunResult& result);
std::wstring OutcomeSummary(const RunResult& result);
// Sizes as the window shows them: "1,5 MB".
std::wstring SizeText(std::uint64_t bytes);

// The message box's text for a run that made no archive.
std::wstring FailureBoxText(const RunResult& result);

// The line for stderr when the run's history line did not go to the destination; else empty.
std::wstring HistoryNote(const RunResult& result);

// The lines for stderr. `quiet` adds the name of the archive made.
std::vector<std::wstring> StderrLines(const RunResult& result, bool quiet);

} // namespace archiver
