/*
 * Turns the results of a run into text, in Portuguese for what the user is shown and in English
 * for stderr. Small formatters for sizes, dates, counts and left-out items feed the larger texts,
 * so a change to SizeText or Describe reaches many messages. Failures pair an exit code with one
 * text in each language, while the functions taking a RunResult read its flags and lists to choose
 * their sentences. Nothing is kept between calls and the RunResult is not altered, so the
 * functions can be called in whatever order the caller needs.
 */
#include "core/Outcome.h"

#include <cstdio>

namespace archiver {

// The system's error text is added only for the three failures to open, read or list; the two name
// problems explain themselves. The error text is the same in both languages.
std::wstring Describe(const LeftOut& item, Language language) {
    const bool pt = language == Language::Portuguese;
    switch (item.why) {
    case LeftOut::CannotOpen:
        return item.path + (pt ? L": não foi possível abrir: " : L": could not open: ") +
               item.errorText;
    case LeftOut::CannotRead:
        return item.path + (pt ? L": não foi possível ler: " : L": could not read: ") +
               item.errorText;
    case LeftOut::CannotList:
        return item.path +
               (pt ? L": não foi possível ler a pasta: " : L": could not read the folder: ") +
               item.errorText;
    case LeftOut::NameTooLong:
        return item.path + (pt ? L": nome longo demais para um arquivo ZIP (mais de 65.535 bytes)"
                               : L": name too long for a ZIP archive (over 65,535 bytes)");
    case LeftOut::NameInvalid:
        return item.path + (pt ? L": nome com caracteres inválidos (UTF-16 incompleto)"
                               : L": name holds invalid characters (unpaired surrogate)");
    }
    // Reached only by a value outside the cases above, which leaves the bare path.
    return item.path;
}

namespace {

// "1 987": thousands apart by a space.
std::wstring Count(std::uint64_t n) {
    std::wstring digits = std::to_wstring(n), text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A space goes in where the digits still to come are a multiple of three: in 1987 that is
        // at i = 1, with three left. The test on i keeps 987 from starting with a space.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += L' ';
        text += digits[i];
    }
    return text;
}

// Reuses SizeText so that both languages show the same unit and rounding. The decimal comma is the
// only comma there, as thousands are not grouped: "1,5 MB" becomes "1.5 MB".
std::wstring EnglishSize(std::uint64_t bytes) {
    std::wstring text = SizeText(bytes);
    for (wchar_t& c : text)
        if (c == L',')
            c = L'.';
    return text;
}

} // namespace

// Empty when nothing was reused. The noun and the adjective both follow the count: "1 arquivo
// (...) igual", "2 arquivos (...) iguais".
std::wstring ReusedText(const RunResult& r) {
    if (r.reusedFiles == 0)
        return {};
    return Count(r.reusedFiles) + (r.reusedFiles == 1 ? L" arquivo (" : L" arquivos (") +
           SizeText(r.reusedBytes) +
           (r.reusedFiles == 1 ? L") igual ao backup anterior" : L") iguais ao backup anterior");
}

// Whether there is a text depends on the archive's name, not on the number of damaged entries.
std::wstring DamagedText(const RunResult& r) {
    if (r.damagedArchive.empty())
        return {};
    return L"O backup anterior \"" + r.damagedArchive + L"\" está danificado: " +
           Count(r.damagedEntries) +
           (r.damagedEntries == 1 ? L" arquivo foi compactado" : L" arquivos foram compactados") +
           L" de novo a partir da origem. Não conte com ele para restaurar.";
}

namespace {

// "16/12/2026 09:00", as Brazilians write a date and time.
std::wstring DateText(const LocalTime& t) {
    // With a four-digit year the text takes 16 characters and the terminator, well within the 32
    // given.
    wchar_t text[32];
    std::swprintf(text, 32, L"%02d/%02d/%04d %02d:%02d", t.day, t.month, t.year, t.hour, t.minute);
    return text;
}

// "2026-12-16 09:00", as stderr gives times.
std::wstring EnglishDate(const LocalTime& t) {
    wchar_t text[32];
    std::swprintf(text, 32, L"%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
    return text;
}

} // namespace

// Left without a full stop because OutcomeSummary continues the sentence with CheckedText in
// parentheses.
std::wstring UnchangedText(const RunResult& r) {
    return L"Nada mudou desde o backup de " + DateText(r.keptMade) +
           L"; ele continua sendo o backup atual";
}

// A fragment for use inside a sentence. The date of the last check is read only when the check was
// not made in this run.
std::wstring CheckedText(const RunResult& r) {
    return r.checkedNow ? L"lido por inteiro e conferido agora"
                        : L"lido por inteiro e conferido em " + DateText(r.lastChecked);
}

// Serves two moments: before writing, when the expected size is already too large, and during
// writing, when the file has reached the limit. Only the opening differs, and both share one
// ending in each language.
SpaceMessage FatText(const std::wstring& folder, bool whileWriting) {
    // Both openings must end in ", and", because the shared ending begins with "the destination is
    // FAT32".
    std::wstring english =
        whileWriting
            ? L"stopped writing the archive in \"" + folder + L"\": it reached 4 GB, and"
            : L"the archive for \"" + folder + L"\" is expected to reach 4 GB or more, and";
    // The Portuguese openings end in a colon instead, and the shared ending supplies the rest and
    // the full stop.
    std::wstring shown =
        whileWriting
            ? L"a gravação do arquivo de backup em \"" + folder + L"\" parou ao chegar a 4 GB:"
            : L"o arquivo de backup para \"" + folder + L"\" deve ter 4 GB ou mais:";
    return {english + L" the destination is FAT32, which holds no file of 4 GB or more; an NTFS "
                      L"or exFAT disk does",
            shown + L" o destino é um disco FAT32, que não guarda arquivos de 4 GB ou mais. Use "
                    L"um disco NTFS ou exFAT."};
}

// Gives the figures first, then one of three endings that says what became of deleting old
// backups.
SpaceMessage ShortageText(const std::wstring& folder, const Shortage& shortage) {
    // The amount needed includes the reserve, so the archive's own share is the difference: 5 GB
    // needed with a reserve of 1 GB means an archive of about 4 GB. `needed` must not be below
    // `reserve`, as the subtraction is unsigned.
    std::uint64_t estimate = shortage.needed - shortage.reserve;
    SpaceMessage m;
    m.english = L"not enough space for the backup in \"" + folder + L"\": it needs " +
                EnglishSize(shortage.needed) + L" (the archive, about " + EnglishSize(estimate) +
                L", and a reserve of " + EnglishSize(shortage.reserve) + L" kept free), and " +
                EnglishSize(shortage.freeBytes) + L" is free";
    m.shown = L"não há espaço para o backup em \"" + folder + L"\": são necessários " +
              SizeText(shortage.needed) + L" (o arquivo de backup, cerca de " + SizeText(estimate) +
              L", e uma reserva de " + SizeText(shortage.reserve) +
              L" que fica livre no disco) e há " + SizeText(shortage.freeBytes) + L" livres.";
    // The order matters: deletion being switched off is reported before the counts are looked at,
    // and the last case therefore means that deletion was allowed and nothing was deleted. The
    // English endings continue the sentence after a semicolon, while the Portuguese ones start a
    // new sentence after the full stop.
    if (shortage.deletionOff) {
        m.english += L"; deleting old backups is switched off in the archiver's settings";
        m.shown += L" Apagar backups antigos está desligado nas configurações do compactador.";
    } else if (shortage.deletedAnyway > 0) {
        m.english += L"; " + std::to_wstring(shortage.deletedAnyway) +
                     L" old backups were deleted, and the others that may go could not be";
        m.shown += L" Foram apagados " + std::to_wstring(shortage.deletedAnyway) +
                   L" backups antigos, e os outros que podiam ser apagados não puderam.";
    } else {
        m.english += L"; deleting every old backup that may go would free only " +
                     EnglishSize(shortage.freeable) + L", so none was deleted";
        m.shown += L" Mesmo apagando todos os backups antigos que podem ser apagados (" +
                   SizeText(shortage.freeable) + L"), faltaria espaço; nenhum foi apagado.";
    }
    return m;
}

// For a run stopped while writing, unlike ShortageText, which weighs an estimate. `lastFree` is
// the free space reported beside the reserve it is measured against.
SpaceMessage ReserveStopText(const std::wstring& folder, std::uint64_t reserve,
                             std::uint64_t lastFree) {
    return {L"stopped writing the archive in \"" + folder + L"\" to keep the reserve of " +
                EnglishSize(reserve) + L" free (" + EnglishSize(lastFree) +
                L" was left): the disk is filling up",
            L"a gravação do arquivo de backup em \"" + folder +
                L"\" parou para manter livre a reserva de " + SizeText(reserve) +
                L" no disco (restavam " + SizeText(lastFree) + L")."};
}

namespace failed {

// StderrLines recognises ExitCancelled and prints a line of its own instead of this message.
Failure Cancelled() {
    return {ExitCancelled, L"cancelled", L"cancelado"};
}

// The error goes into the Portuguese text as it stands, so an English one, such as
// ArchiveNameNotAllowed gives, remains English there.
Failure ArchiveNameInvalid(const std::wstring& error) {
    return {ExitUsage, error, L"nome de arquivo inválido: " + error};
}

// Shares ExitWriteFailed with the other failures at the destination, so the exit code alone does
// not tell a missing folder from a failed write; the text does.
Failure FolderMissing(const std::wstring& given) {
    return {ExitWriteFailed, L"the folder for the archive does not exist: \"" + given + L"\"",
            L"a pasta de destino não existe: \"" + given + L"\""};
}

Failure CannotCreate(const std::wstring& folder, const std::wstring& error) {
    return {ExitWriteFailed, L"could not create the archive in \"" + folder + L"\": " + error,
            L"não foi possível criar o arquivo de backup em \"" + folder + L"\": " + error};
}

// Names one item as an example, described once in each language. The caller must have at least one
// left-out item to pass.
Failure NothingRead(const LeftOut& first) {
    return {ExitReadFailed, L"nothing could be read; first: " + Describe(first, Language::English),
            L"nada pôde ser lido; o primeiro: " + Describe(first, Language::Portuguese)};
}

// A failed read-back has the exit code of a failed write, since no usable archive results from
// either.
Failure TestFailed(const std::wstring& problem) {
    // What is wrong, in the reader's terms, goes to stderr only: the user reads Portuguese.
    return {ExitWriteFailed, L"the archive written does not read back correctly: " + problem,
            L"o arquivo gravado não passou na verificação ao ser lido de volta e foi descartado"};
}

Failure CannotName(const std::wstring& path, const std::wstring& error) {
    return {ExitWriteFailed, L"could not name the archive \"" + path + L"\": " + error,
            L"não foi possível dar o nome \"" + path + L"\" ao arquivo de backup: " + error};
}

Failure CannotWrite(const std::wstring& folder, const std::wstring& error) {
    return {ExitWriteFailed, L"could not write the archive in \"" + folder + L"\": " + error,
            L"não foi possível gravar o arquivo de backup em \"" + folder + L"\": " + error};
}

Failure OutOfMemory() {
    return {ExitInternal, L"out of memory", L"memória insuficiente"};
}

Failure Internal(const std::wstring& what) {
    return {ExitInternal, L"internal error: " + what, L"erro interno: " + what};
}

// Has an exit code of its own, apart from SourceUnreadable, where the source could not be read and
// the system's error is given.
Failure SourceMissing(const std::wstring& given) {
    return {ExitSourceMissing, L"the folder or file to add does not exist: \"" + given + L"\"",
            L"a pasta ou arquivo a guardar não existe: \"" + given + L"\""};
}

Failure SourceUnreadable(const std::wstring& given, const std::wstring& error) {
    return {ExitReadFailed, L"could not read \"" + given + L"\": " + error,
            L"não foi possível ler \"" + given + L"\": " + error};
}

Failure CompressionFailed(bool outOfMemory, const std::wstring& path) {
    // The second piece is made a std::wstring because the conditional yields a plain pointer, and
    // two pointers cannot be added.
    return {ExitInternal,
            (outOfMemory ? L"out of memory" : L"compression failed") +
                std::wstring(L" while compressing \"") + path + L"\"",
            (outOfMemory ? L"memória insuficiente" : L"falha na compressão") +
                std::wstring(L" ao compactar \"") + path + L"\""};
}

Failure ThreadNotStarted() {
    return {ExitInternal, L"could not start a compression thread",
            L"não foi possível iniciar uma tarefa de compressão"};
}

// A ZIP header without ZIP64 fields keeps its sizes in 32 bits, which is where the limit of 4 GiB
// comes from.
Failure HeaderLimit(const std::wstring& path) {
    return {ExitInternal,
            L"internal error: \"" + path + L"\" grew past the 4 GiB limit of its header",
            L"erro interno: \"" + path + L"\" passou do limite de 4 GiB do cabeçalho"};
}

} // namespace failed

std::wstring ListedText(std::uint64_t files, std::uint64_t bytes) {
    return std::to_wstring(files) + L" arquivos, " + SizeText(bytes);
}

// The two figures choose their units separately, so half a megabyte out of one and a half
// gigabytes reads "512,0 KB de 1,50 GB".
std::wstring PackedText(std::uint64_t done, std::uint64_t total) {
    return SizeText(done) + L" de " + SizeText(total);
}

namespace commandLine {

std::wstring UnknownCommand(const std::wstring& given) {
    return L"unknown command \"" + given + L"\" (the only command is \"a\", add)";
}

std::wstring UnknownSwitch(const std::wstring& given) {
    return L"unknown switch \"" + given + L"\"";
}

// Quotes the whole stem, date text included, so that a character brought in by the date format can
// be seen too.
std::wstring ArchiveNameNotAllowed(const std::wstring& stem) {
    return L"the archive name \"" + stem +
           L"\" contains a character that is not allowed in a file name";
}

} // namespace commandLine

// The console form, in English throughout, with the usage on the line after the error.
std::wstring CommandLineErrorText(const std::wstring& error) {
    return L"error: " + error + L"\n" + commandLine::Usage;
}

// The heading is Portuguese, but the error is inserted unchanged and the usage is the same text as
// in CommandLineErrorText.
std::wstring InvalidCommandLineText(const std::wstring& error) {
    return L"Linha de comando do arquivador inválida: " + error + L"\n\n" + commandLine::Usage;
}

namespace settingsFile {

std::wstring LineNote(int number, const std::wstring& line, Damage damage) {
    const wchar_t* why = L"";
    // The ranges and defaults are written out in these texts. Changing one in the settings means
    // changing it here as well, or the note will tell the user a wrong value.
    switch (damage) {
    case OtherSection:
        why = L"not the [Compactador] section; ignored";
        break;
    case NotKeyValue:
        why = L"not a key=value line; ignored";
        break;
    case ReservePercent:
        why = L"a whole number from 0 to 50 was expected; the default 5 is used";
        break;
    case ReserveMinimum:
        why = L"a whole number of MB was expected; the default 256 is used";
        break;
    case ReserveMaximum:
        why = L"a whole number of MB was expected; the default 10240 is used";
        break;
    case KeepNewest:
        why = L"a whole number of at least 1 was expected; the default 3 is used";
        break;
    // Both are switches of 0 or 1 with the default 1, so they share a text; a different default
    // for one would need a case of its own.
    case DeleteOld:
    case Reuse:
        why = L"0 or 1 was expected; the default 1 is used";
        break;
    case Priority:
        why = L"baixa or normal was expected; the default baixa is used";
        break;
    case CheckDays:
        why = L"a whole number of days from 0 to 3650 was expected; the default 7 is used";
        break;
    case UnknownKey:
        why = L"unknown key; ignored";
        break;
    }
    return L"settings line " + std::to_wstring(number) + L" (" + line + L"): " + why;
}

// Puts the file's path before a note such as LineNote's, which by itself gives only the line
// number.
std::wstring InFile(const std::wstring& path, const std::wstring& note) {
    return L"\"" + path + L"\": " + note;
}

// Concerns the file as a whole, where LineNote concerns a single line and the value it sets.
std::wstring NotRead(const std::wstring& path, const std::wstring& error) {
    return L"settings file \"" + path + L"\" not read (" + error + L"): the defaults are used";
}

} // namespace settingsFile

std::wstring NoteLine(const std::wstring& note) {
    return L"note: " + note;
}

std::wstring WindowErrorLine(const std::wstring& error) {
    return L"window: " + error;
}

namespace readBack {

namespace {
// The texts in this namespace are narrow strings, so they need converting before they can join the
// wide ones used elsewhere here.
std::string Quoted(const std::string& name) {
    return "\"" + name + "\"";
}
} // namespace

// A noun phrase rather than a message, to be completed by others: CannotRead(TheData("a.txt"))
// gives: cannot read the data of "a.txt".
std::string TheData(const std::string& name) {
    return "the data of " + Quoted(name);
}

std::string TheLocalHeader(const std::string& name) {
    return "the local header of " + Quoted(name);
}

std::string CannotRead(const std::string& part) {
    return "cannot read " + part;
}

// The number found comes first and the number expected second; swapped arguments would still
// compile and reverse the meaning.
std::string EntryCount(std::uint64_t count, std::uint64_t expected) {
    return "the central directory holds " + std::to_string(count) + " entries, not " +
           std::to_string(expected);
}

// Identifies the entry by number because the name in a damaged entry cannot be relied on. The
// number is printed as passed.
std::string CentralEntryDamaged(std::uint64_t number) {
    return "central directory entry " + std::to_string(number) + " is damaged";
}

// The ZIP64 field carries the 64-bit values that do not fit the 32-bit fields of an entry, so a
// short one leaves a size or an offset unknown.
std::string Zip64FieldShort(const std::string& name) {
    return "the ZIP64 field of " + Quoted(name) + " is short";
}

std::string LocalHeaderMissing(const std::string& name) {
    return TheLocalHeader(name) + " is missing";
}

// `name` is the entry the header was looked up for and `other` is the name the header itself
// holds.
std::string LocalHeaderNames(const std::string& name, const std::string& other) {
    return TheLocalHeader(name) + " names " + Quoted(other);
}

// `field` completes the phrase "in its", so it should be a bare noun without an article.
std::string LocalHeaderDiffers(const std::string& name, const std::string& field) {
    return TheLocalHeader(name) + " differs from the central directory in its " + field;
}

std::string EntryOverlaps(const std::string& name) {
    return "the entry " + Quoted(name) + " overlaps another entry or the central directory";
}

std::string DataPastEnd(const std::string& name) {
    return TheData(name) + " runs past the end of the archive";
}

// A stored entry is not compressed, so its compressed and uncompressed sizes have to be equal.
std::string StoredSizesDiffer(const std::string& name) {
    return "stored entry " + Quoted(name) + " has two different sizes";
}

// A deflate stream marks its own last block, so one that stops before it is known to be incomplete
// whatever sizes are recorded.
std::string DeflateEndsEarly(const std::string& name) {
    return "the deflate data of " + Quoted(name) + " ends too early";
}

std::string DeflateDamaged(const std::string& name) {
    return "the deflate data of " + Quoted(name) + " is damaged";
}

std::string DeflateShort(const std::string& name) {
    return "the deflate data of " + Quoted(name) + " is shorter than its size";
}

std::string UnknownMethod(const std::string& name) {
    return Quoted(name) + " uses an unknown method";
}

// Takes the actual size before the recorded one: 10 and 12 give "holds 10 bytes, not 12".
std::string SizeDiffers(const std::string& name, std::uint64_t holds, std::uint64_t size) {
    return Quoted(name) + " holds " + std::to_string(holds) + " bytes, not " + std::to_string(size);
}

// The CRC in a ZIP covers the uncompressed data, so it can reveal changed content even when the
// sizes agree.
std::string CrcDiffers(const std::string& name) {
    return Quoted(name) + " has a wrong CRC";
}

std::string TestError(const std::string& error) {
    return "the test failed: " + error;
}

} // namespace readBack

// Collects the remarks on a run for the user, and is empty when there are none. The pieces each
// end in CRLF, so they can follow one another without separators, and a caller can append more
// text directly.
std::wstring NotesText(const RunResult& r) {
    std::wstring text;
    if (!r.damagedArchive.empty())
        text += DamagedText(r) + L"\r\n";
    if (r.reusedFiles > 0)
        text += ReusedText(r) + L"\r\n";
    if (!r.excludedFolder.empty())
        text += L"Pasta do próprio backup deixada de fora: " + r.excludedFolder + L"\r\n";
    // Gives only their number; StderrLines lists them by name.
    if (!r.earlierArchives.empty())
        text += L"Backups anteriores nesta pasta deixados de fora: " +
                std::to_wstring(r.earlierArchives.size()) + L"\r\n";
    // The heading appears only when items follow it, and the items are indented by two spaces
    // beneath it.
    if (!r.leftOut.empty()) {
        text += std::wstring(LeftOutHeading) + L"\r\n";
        for (const LeftOut& l : r.leftOut)
            text += L"  " + Describe(l, Language::Portuguese) + L"\r\n";
    }
    if (!r.changed.empty()) {
        text += L"Alterados durante o backup (guardados como foram lidos):\r\n";
        for (const std::wstring& c : r.changed)
            text += L"  " + c + L"\r\n";
    }
    return text;
}

// Kept apart from NotesText, which does not mention deletions, so a caller that wants both has to
// ask for both. Empty when nothing was deleted.
std::wstring DeletedText(const RunResult& r) {
    if (r.deleted.empty())
        return {};
    std::wstring text =
        L"Backups antigos apagados para dar espaço (os mais antigos desta série):\r\n";
    for (const std::wstring& d : r.deleted)
        text += L"  " + d + L"\r\n";
    return text;
}

// Does not look at freeKnown, so the caller should test it first, as StderrLines does, or the
// figure may mean nothing.
std::wstring FreeSpaceText(const RunResult& r) {
    return L"Livres no destino: " + SizeText(r.freeAfter);
}

// An unchanged run is settled first, so left-out files affect the caption only when a new archive
// was made.
std::wstring OutcomeCaption(const RunResult& r) {
    if (r.unchanged)
        return L"Nada mudou desde o último backup";
    return r.leftOut.empty() ? L"Backup concluído"
                             : L"Backup concluído, com arquivos deixados de fora";
}

// Units are powers of 1024: 1536 bytes give "1,5 KB", and 0 gives "0,0 KB". Gigabytes get two
// decimals, as a tenth of one is already about 100 MB. The unit is chosen before rounding, so one
// byte short of a megabyte reads "1024,0 KB".
std::wstring SizeText(std::uint64_t bytes) {
    wchar_t buffer[64];
    if (bytes < 1024 * 1024)
        std::swprintf(buffer, 64, L"%.1f KB", bytes / 1024.0);
    else if (bytes < 1024ull * 1024 * 1024)
        std::swprintf(buffer, 64, L"%.1f MB", bytes / (1024.0 * 1024));
    else
        std::swprintf(buffer, 64, L"%.2f GB", bytes / (1024.0 * 1024 * 1024));
    std::wstring text = buffer;
    // swprintf follows the C locale in force, whose decimal sign is a point by default; a comma
    // already there is left alone.
    for (wchar_t& c : text)
        if (c == L'.')
            c = L','; // the decimal comma of Portuguese
    return text;
}

std::wstring OutcomeLabel(const RunResult& r) {
    return r.unchanged ? shown::Current : shown::Made;
}

// For an unchanged run the figures would describe no new archive, so the text names the kept
// backup and its last check instead. Otherwise it sets the size read against the size written.
std::wstring OutcomeSummary(const RunResult& r) {
    if (r.unchanged)
        return UnchangedText(r) + L" (" + CheckedText(r) + L").";
    return std::to_wstring(r.files) + (r.files == 1 ? L" arquivo, " : L" arquivos, ") +
           SizeText(r.bytesIn) + L" guardados em " + SizeText(r.bytesOut) + L" - verificado";
}

// Three outcomes: no history written, history written in another place, and the usual place, which
// needs no remark and gives an empty string. The empty path is tested first so that the second
// text has a path to show.
std::wstring HistoryNote(const RunResult& r) {
    if (r.historyPath.empty())
        return NoteLine(L"the run could not be written to any history file");
    if (r.historyElsewhere)
        return L"history written to \"" + r.historyPath + L"\"";
    return {};
}

// Uses plain line feeds, unlike the CRLF of NotesText. The remark on the history is added only
// when it went somewhere other than the destination folder, since the user would look for it
// there.
std::wstring FailureBoxText(const RunResult& r) {
    std::wstring text = L"O arquivo de backup não foi criado.\n\n" + r.shown;
    if (r.historyElsewhere)
        text += L"\n\nA pasta de destino não pôde receber o histórico; ele foi anotado em \"" +
                r.historyPath + L"\".";
    return text;
}

// Returns lines without line ends, leaving those to the caller. `quiet` governs only the line
// naming a new archive; remarks and errors are given in either mode.
std::vector<std::wstring> StderrLines(const RunResult& r, bool quiet) {
    std::vector<std::wstring> lines;
    if (r.Made()) {
        // An unchanged run names the kept archive even when not quiet, because no new archive
        // exists to point to.
        if (r.unchanged) {
            lines.push_back(L"nothing changed since the backup of " + EnglishDate(r.keptMade) +
                            L", which stays the current backup: " + r.archivePath);
            lines.push_back(r.checkedNow ? L"the current backup was read through and checked: " +
                                               r.archivePath
                                         : L"the current backup was last read through and "
                                           L"checked on " +
                                               EnglishDate(r.lastChecked));
        } else if (quiet) {
            lines.push_back(L"archive created: " + r.archivePath);
        }
        // From here the lines cover what NotesText tells the user, but in English and item by
        // item, followed by details that NotesText leaves out.
        if (!r.excludedFolder.empty())
            lines.push_back(L"left out: the archive's own folder " + r.excludedFolder);
        for (const std::wstring& a : r.earlierArchives)
            lines.push_back(L"left out: an earlier archive in the archive's own folder " + a);
        for (const LeftOut& l : r.leftOut)
            lines.push_back(L"left out: " + Describe(l, Language::English));
        for (const std::wstring& c : r.changed)
            lines.push_back(L"changed during the backup, stored as read: " + c);
        for (const std::wstring& d : r.deleted)
            lines.push_back(L"deleted to make room: " + d);
        for (const std::wstring& u : r.unreadableEarlier)
            lines.push_back(L"an earlier archive of the series cannot be read, passed over: " + u);
        if (!r.damagedArchive.empty())
            lines.push_back(L"the earlier archive is damaged: " + r.damagedArchive + L" (" +
                            std::to_wstring(r.damagedEntries) +
                            L" of its entries compressed again from the source)");
        if (!r.checkProblem.empty())
            lines.push_back(L"found reading it through: " + r.checkProblem);
        // Reused files divide into those copied from the earlier archive and those compressed
        // again: 10 reused with 7 copied leaves 3. copiedFiles must therefore not exceed
        // reusedFiles. Bytes are given exactly, not rounded as in ReusedText.
        if (r.reusedFiles > 0)
            lines.push_back(
                L"unchanged since the earlier archive: " + std::to_wstring(r.reusedFiles) +
                L" files, " + std::to_wstring(r.reusedBytes) + L" bytes (" + r.earlierArchive +
                L"); copied from it: " + std::to_wstring(r.copiedFiles) + L", compressed again: " +
                std::to_wstring(r.reusedFiles - r.copiedFiles));
        // Without freeKnown the line is dropped, so that a figure that was not obtained is not
        // printed as a real one.
        if (r.freeKnown)
            lines.push_back(L"free on the destination: " + std::to_wstring(r.freeAfter) +
                            L" bytes");
    } else if (r.exitCode == ExitCancelled) {
        lines.push_back(L"cancelled: no archive was made");
    } else {
        lines.push_back(L"error: " + r.message);
        // Deletions are reported after a failure too, since those backups are gone although no new
        // archive replaced them.
        for (const std::wstring& d : r.deleted)
            lines.push_back(L"deleted to make room: " + d);
    }
    return lines;
}

} // namespace archiver
