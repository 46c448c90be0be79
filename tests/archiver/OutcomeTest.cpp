// The outcome's texts: one for the window's list and the archive's comment, the window's
// caption and summary, the message box, and the English lines of stderr.
#include "core/Outcome.h"

#include <gtest/gtest.h>

namespace archiver {
namespace {

// The base result that the first two tests share, with sizes chosen to print exactly: 1536 / 1024
// is 1,5 KB, and 3 * 1024 * 1024 / 2 = 1572864 bytes is 1,5 MB. Fields not set here keep
// RunResult's defaults, so a test sets what it needs on its own copy. Changing a number here
// changes the summaries expected in both tests.
RunResult Made() {
    RunResult r;
    r.archivePath = L"D:\\Backups\\b.zip";
    r.files = 1;
    r.bytesIn = 1536;
    r.bytesOut = 3 * 1024 * 1024 / 2;
    return r;
}

// With nothing left out or changed, the notes must be an empty string, not headings with empty
// lists under them.
TEST(OutcomeTest, AMadeArchiveWithNothingToSay) {
    RunResult r = Made();
    EXPECT_EQ(NotesText(r), L"");
    EXPECT_EQ(OutcomeCaption(r), L"Backup concluído");
    // One file takes the singular "arquivo"; the next test, with two, takes the plural. Bytes read
    // come first and the archive's bytes second, even where, as here, the archive is the larger.
    EXPECT_EQ(OutcomeSummary(r), L"1 arquivo, 1,5 KB guardados em 1,5 MB - verificado");
    // The flag adds the line that names the archive made. Without it a run with nothing to report
    // leaves stderr empty, which the next line checks.
    EXPECT_EQ(StderrLines(r, true), std::vector<std::wstring>{L"archive created: D:\\Backups\\b.zip"});
    EXPECT_TRUE(StderrLines(r, false).empty());
}

// One result carries every kind of note at once, so the test fixes the order of the sections as
// well as their words: own folder, earlier archives, items left out, items changed. Both languages
// keep that order.
TEST(OutcomeTest, EverythingLeftOutOrChangedIsSaidOnceInEachLanguage) {
    RunResult r = Made();
    // This code is what turns the caption into the one that mentions files left out. The lists
    // below feed the notes and the stderr lines.
    r.exitCode = ExitPartial;
    r.files = 2;
    r.excludedFolder = L"D:\\Dados\\bak";
    // Two archives show where the outputs differ: the notes give a count, 2, while stderr gives
    // each path a line of its own.
    r.earlierArchives = {L"D:\\Dados\\1.zip", L"D:\\Dados\\2.zip"};
    // One entry for each of five reasons: path, reason, system error code and the text of that
    // error. The text already ends with the code in brackets, and the code appears once in the
    // output, so it is not added again. The two name reasons have code 0 and an empty text; their
    // lines must then end with the reason, with no colon left hanging.
    r.leftOut = {{L"D:\\Dados\\a", LeftOut::CannotOpen, 32, L"Sharing violation. (32)"},
                 {L"D:\\Dados\\b", LeftOut::CannotRead, 23, L"CRC. (23)"},
                 {L"D:\\Dados\\c", LeftOut::CannotList, 5, L"Access denied. (5)"},
                 {L"D:\\Dados\\d", LeftOut::NameTooLong, 0, L""},
                 {L"D:\\Dados\\e", LeftOut::NameInvalid, 0, L""}};
    // A changed file is in the archive, so it goes under a heading of its own and never among
    // those left out.
    r.changed = {L"D:\\Dados\\f"};
    // Each line ends with \r\n, the last one too, and items are indented by two spaces under their
    // heading. The comparison covers the whole string, so a missing final line break fails it as
    // surely as a wrong word.
    EXPECT_EQ(NotesText(r),
              L"Pasta do próprio backup deixada de fora: D:\\Dados\\bak\r\n"
              L"Backups anteriores nesta pasta deixados de fora: 2\r\n"
              L"Deixados de fora (não puderam ser lidos):\r\n"
              L"  D:\\Dados\\a: não foi possível abrir: Sharing violation. (32)\r\n"
              L"  D:\\Dados\\b: não foi possível ler: CRC. (23)\r\n"
              L"  D:\\Dados\\c: não foi possível ler a pasta: Access denied. (5)\r\n"
              L"  D:\\Dados\\d: nome longo demais para um arquivo ZIP (mais de 65.535 bytes)\r\n"
              L"  D:\\Dados\\e: nome com caracteres inválidos (UTF-16 incompleto)\r\n"
              L"Alterados durante o backup (guardados como foram lidos):\r\n"
              L"  D:\\Dados\\f\r\n");
    EXPECT_EQ(OutcomeCaption(r), L"Backup concluído, com arquivos deixados de fora");
    // The sizes still come from Made(); the change from 1 to 2 files alters the number and the
    // plural. Files left out do not change the shape of the summary.
    EXPECT_EQ(OutcomeSummary(r), L"2 arquivos, 1,5 KB guardados em 1,5 MB - verificado");
    // The flag is false, yet the lines are there: it governs the line about the created archive,
    // not the warnings. The list holds 1 + 2 + 5 + 1 = 9 lines, one string each and without line
    // ends, so whoever prints them must add those.
    EXPECT_EQ(StderrLines(r, false),
              (std::vector<std::wstring>{
                  L"left out: the archive's own folder D:\\Dados\\bak",
                  L"left out: an earlier archive in the archive's own folder D:\\Dados\\1.zip",
                  L"left out: an earlier archive in the archive's own folder D:\\Dados\\2.zip",
                  L"left out: D:\\Dados\\a: could not open: Sharing violation. (32)",
                  L"left out: D:\\Dados\\b: could not read: CRC. (23)",
                  L"left out: D:\\Dados\\c: could not read the folder: Access denied. (5)",
                  L"left out: D:\\Dados\\d: name too long for a ZIP archive (over 65,535 bytes)",
                  L"left out: D:\\Dados\\e: name holds invalid characters (unpaired surrogate)",
                  L"changed during the backup, stored as read: D:\\Dados\\f"}));
}

// The result is built from scratch, because a failed run has no archive path or sizes to report.
TEST(OutcomeTest, ARunThatMadeNoArchive) {
    RunResult r;
    r.exitCode = ExitWriteFailed;
    // The two texts go different ways: message is the English one for stderr, shown is the
    // Portuguese one for the message box. Giving them different words here makes a swap of the two
    // fail the test.
    r.message = L"could not write";
    r.shown = L"não foi possível gravar";
    // The box puts a fixed heading first, then a blank line, then the reason.
    EXPECT_EQ(FailureBoxText(r), L"O arquivo de backup não foi criado.\n\nnão foi possível gravar");
    // Even with the flag true, no "archive created" line may appear for this run; the error line
    // stands alone.
    EXPECT_EQ(StderrLines(r, true), std::vector<std::wstring>{L"error: could not write"});
}

// Units step by 1024, and the number of decimals depends on the unit: one for KB and MB, two for
// GB.
TEST(OutcomeTest, SizesUseTheDecimalComma) {
    // Zero is still written in KB; there is no smaller unit and no special word for it.
    EXPECT_EQ(SizeText(0), L"0,0 KB");
    // The exact boundary belongs to the larger unit: 1024 * 1024 bytes is 1,0 MB, not 1024,0 KB.
    EXPECT_EQ(SizeText(1024 * 1024), L"1,0 MB");
    // The ull suffix matters, since 5 << 30 does not fit in a 32-bit int. The value is 5 * 1024^3
    // bytes, hence 5,00 GB.
    EXPECT_EQ(SizeText(5ull << 30), L"5,00 GB");
}

// Every failure a run can end with: its exit code and both texts, word for word.
TEST(OutcomeTest, EachFailureHasItsCodeAndBothTexts) {
    // NothingRead quotes this item in its text, with the same words as the notes and the stderr
    // lines use for an item that could not be opened, so a change to that wording has to be made
    // in both tests.
    const LeftOut first{L"D:\\Dados\\a", LeftOut::CannotOpen, 5, L"Access denied. (5)"};
    // Each row holds a Failure already built by its function, next to the code and the two texts
    // it must carry. A new kind of failure needs a new row, because nothing here detects one that
    // is absent.
    struct Case {
        Failure failure;
        int code;
        const wchar_t* message;
        const wchar_t* shown;
    };
    // Several failures share an exit code, so the code alone does not tell them apart; the texts
    // do. In the row for TestFailed the detail "CRC of a" goes into the English message alone, and
    // the Portuguese text says that the archive was discarded. CompressionFailed takes a flag:
    // true gives the texts about memory, false those about compression itself.
    const Case cases[] = {
        {failed::Cancelled(), ExitCancelled, L"cancelled", L"cancelado"},
        {failed::ArchiveNameInvalid(L"bad"), ExitUsage, L"bad", L"nome de arquivo inválido: bad"},
        {failed::FolderMissing(L"E:\\B"), ExitWriteFailed,
         L"the folder for the archive does not exist: \"E:\\B\"",
         L"a pasta de destino não existe: \"E:\\B\""},
        {failed::CannotCreate(L"E:\\B\\", L"Access denied. (5)"), ExitWriteFailed,
         L"could not create the archive in \"E:\\B\\\": Access denied. (5)",
         L"não foi possível criar o arquivo de backup em \"E:\\B\\\": Access denied. (5)"},
        {failed::NothingRead(first), ExitReadFailed,
         L"nothing could be read; first: D:\\Dados\\a: could not open: Access denied. (5)",
         L"nada pôde ser lido; o primeiro: D:\\Dados\\a: não foi possível abrir: Access denied. (5)"},
        {failed::TestFailed(L"CRC of a"), ExitWriteFailed,
         L"the archive written does not read back correctly: CRC of a",
         L"o arquivo gravado não passou na verificação ao ser lido de volta e foi descartado"},
        {failed::CannotName(L"E:\\b.zip", L"Sharing violation. (32)"), ExitWriteFailed,
         L"could not name the archive \"E:\\b.zip\": Sharing violation. (32)",
         L"não foi possível dar o nome \"E:\\b.zip\" ao arquivo de backup: Sharing violation. (32)"},
        {failed::CannotWrite(L"E:\\B\\", L"Disk full. (112)"), ExitWriteFailed,
         L"could not write the archive in \"E:\\B\\\": Disk full. (112)",
         L"não foi possível gravar o arquivo de backup em \"E:\\B\\\": Disk full. (112)"},
        {failed::OutOfMemory(), ExitInternal, L"out of memory", L"memória insuficiente"},
        {failed::Internal(L"bad cast"), ExitInternal, L"internal error: bad cast", L"erro interno: bad cast"},
        {failed::SourceMissing(L"D:\\X"), ExitSourceMissing,
         L"the folder or file to add does not exist: \"D:\\X\"",
         L"a pasta ou arquivo a guardar não existe: \"D:\\X\""},
        {failed::SourceUnreadable(L"D:\\X", L"Access denied. (5)"), ExitReadFailed,
         L"could not read \"D:\\X\": Access denied. (5)",
         L"não foi possível ler \"D:\\X\": Access denied. (5)"},
        {failed::CompressionFailed(true, L"D:\\a"), ExitInternal,
         L"out of memory while compressing \"D:\\a\"",
         L"memória insuficiente ao compactar \"D:\\a\""},
        {failed::CompressionFailed(false, L"D:\\a"), ExitInternal,
         L"compression failed while compressing \"D:\\a\"",
         L"falha na compressão ao compactar \"D:\\a\""},
        {failed::ThreadNotStarted(), ExitInternal, L"could not start a compression thread",
         L"não foi possível iniciar uma tarefa de compressão"},
        {failed::HeaderLimit(L"D:\\a"), ExitInternal,
         L"internal error: \"D:\\a\" grew past the 4 GiB limit of its header",
         L"erro interno: \"D:\\a\" passou do limite de 4 GiB do cabeçalho"},
    };
    for (const Case& c : cases) {
        // The three checks below are the same source lines for every row, so a failure report
        // needs the message to tell which row it came from.
        SCOPED_TRACE(c.message);
        EXPECT_EQ(c.failure.code, c.code);
        EXPECT_EQ(c.failure.message, c.message);
        EXPECT_EQ(c.failure.shown, c.shown);
    }
}

// The English texts around a run, word for word: the command line's errors and usage, the
// settings file's notes, stderr's other lines, and what the test of the written archive finds.
TEST(OutcomeTest, EachEnglishTextWordForWord) {
    // Written once and used three times below: as the usage text itself, and as the tail of the
    // stderr error and of the message box text. It has line breaks between its lines and none at
    // the end.
    const std::wstring usage =
        L"usage: archiver a [-ag<format>] [-quiet] [--] <archive> <folder or file>...\n"
        L"  -ag<format>  append the date and time to the archive name: YYYY year, MMM month\n"
        L"               name, MM month (minutes after HH), DD day, HH hour\n"
        L"  -quiet       no window; messages go to stderr\n"
        L"An archive name ending in \\ names the folder; the archive is then named by the date.";
    // The start that every settings note shares: the line's number and, in brackets, the line as
    // it stands in the file. Each row below adds what was wrong and what happens instead: the line
    // is ignored or a default is used. The defaults are spelled out in these texts, so a changed
    // default must be changed here too.
    const std::wstring line = L"settings line 7 (Chave=x): ";
    // Holding both sides as std::wstring makes the comparison one of characters, whatever type the
    // constants and functions give. Names are quoted as typed: "Add" and "-Zz" keep their
    // capitals, although the command line is read in any case.
    const std::pair<std::wstring, std::wstring> texts[] = {
        {commandLine::NoCommand, L"no command given"},
        {commandLine::UnknownCommand(L"Add"),
         L"unknown command \"Add\" (the only command is \"a\", add)"},
        {commandLine::UnknownSwitch(L"-Zz"), L"unknown switch \"-Zz\""},
        {commandLine::NoArchive, L"no archive name given"},
        {commandLine::EmptySource, L"an empty source name was given"},
        {commandLine::NoSource, L"no folder or file to add was given"},
        {commandLine::EmptyArchiveName,
         L"the archive name is empty: give a file name, or a date format with -ag"},
        {commandLine::ArchiveNameNotAllowed(L"b12:30"),
         L"the archive name \"b12:30\" contains a character that is not allowed in a file name"},
        {commandLine::Usage, usage},
        {CommandLineErrorText(L"no command given"), L"error: no command given\n" + usage},
        {InvalidCommandLineText(L"no command given"),
         L"Linha de comando do arquivador inválida: no command given\n\n" + usage},
        {settingsFile::LineNote(7, L"Chave=x", settingsFile::OtherSection),
         line + L"not the [Compactador] section; ignored"},
        {settingsFile::LineNote(7, L"Chave=x", settingsFile::NotKeyValue),
         line + L"not a key=value line; ignored"},
        {settingsFile::LineNote(7, L"Chave=x", settingsFile::ReservePercent),
         line + L"a whole number from 0 to 50 was expected; the default 5 is used"},
        {settingsFile::LineNote(7, L"Chave=x", settingsFile::ReserveMinimum),
         line + L"a whole number of MB was expected; the default 256 is used"},
        {settingsFile::LineNote(7, L"Chave=x", settingsFile::ReserveMaximum),
         line + L"a whole number of MB was expected; the default 10240 is used"},
        {settingsFile::LineNote(7, L"Chave=x", settingsFile::KeepNewest),
         line + L"a whole number of at least 1 was expected; the default 3 is used"},
        {settingsFile::LineNote(7, L"Chave=x", settingsFile::DeleteOld),
         line + L"0 or 1 was expected; the default 1 is used"},
        {settingsFile::LineNote(7, L"Chave=x", settingsFile::Priority),
         line + L"baixa or normal was expected; the default baixa is used"},
        {settingsFile::LineNote(7, L"Chave=x", settingsFile::Reuse),
         line + L"0 or 1 was expected; the default 1 is used"},
        {settingsFile::LineNote(7, L"Chave=x", settingsFile::UnknownKey),
         line + L"unknown key; ignored"},
        {settingsFile::InFile(L"C:\\P\\Compactador.ini",
                              L"settings line 2 (x): unknown key; ignored"),
         L"\"C:\\P\\Compactador.ini\": settings line 2 (x): unknown key; ignored"},
        {settingsFile::NotRead(L"C:\\P\\Compactador.ini", L"File not found. (2)"),
         L"settings file \"C:\\P\\Compactador.ini\" not read (File not found. (2)): the defaults "
         L"are used"},
        {NoteLine(L"x"), L"note: x"},
        {WindowErrorLine(L"bad_alloc"), L"window: bad_alloc"},
    };
    for (const auto& [text, expected] : texts)
        EXPECT_EQ(text, expected);

    // These texts are narrow strings, and entry names use the slash of ZIP paths. CannotRead is
    // given what could not be read as a phrase from another readBack name, so the wording "cannot
    // read" exists once. With two numbers or names, the one found comes first and the one expected
    // second: EntryCount(3, 4) says 3 entries, not 4, and SizeDiffers with 9 and 10 says 9 bytes,
    // not 10. In LocalHeaderNames the names differ in one letter's case, which must survive.
    const std::pair<std::string, const char*> problems[] = {
        {readBack::CannotRead(readBack::TheData("a/b.txt")), "cannot read the data of \"a/b.txt\""},
        {readBack::CannotRead(readBack::TheLocalHeader("a/b.txt")),
         "cannot read the local header of \"a/b.txt\""},
        {readBack::CannotRead(readBack::TheEnd), "cannot read the end of the archive"},
        {readBack::CannotRead(readBack::TheZip64End), "cannot read the ZIP64 end record"},
        {readBack::CannotRead(readBack::TheCentralDirectory), "cannot read the central directory"},
        {readBack::NoEndRecord, "no end of central directory record"},
        {readBack::NoZip64Locator, "no ZIP64 end record locator"},
        {readBack::NoZip64End, "no ZIP64 end record"},
        {readBack::DirectoryMisplaced,
         "the central directory does not end where the end records begin"},
        {readBack::SeveralDisks, "the end records claim more than one disk"},
        {readBack::EntryCount(3, 4), "the central directory holds 3 entries, not 4"},
        {readBack::CentralEntryDamaged(2), "central directory entry 2 is damaged"},
        {readBack::Zip64FieldShort("a/b.txt"), "the ZIP64 field of \"a/b.txt\" is short"},
        {readBack::LocalHeaderMissing("a/b.txt"), "the local header of \"a/b.txt\" is missing"},
        {readBack::LocalHeaderNames("a/b.txt", "a/B.txt"),
         "the local header of \"a/b.txt\" names \"a/B.txt\""},
        {readBack::LocalHeaderDiffers("a/b.txt", "compressed size"),
         "the local header of \"a/b.txt\" differs from the central directory in its compressed "
         "size"},
        {readBack::EntryOverlaps("a/b.txt"),
         "the entry \"a/b.txt\" overlaps another entry or the central directory"},
        {readBack::DataPastEnd("a/b.txt"),
         "the data of \"a/b.txt\" runs past the end of the archive"},
        {readBack::StoredSizesDiffer("a/b.txt"),
         "stored entry \"a/b.txt\" has two different sizes"},
        {readBack::DeflateEndsEarly("a/b.txt"), "the deflate data of \"a/b.txt\" ends too early"},
        {readBack::DeflateDamaged("a/b.txt"), "the deflate data of \"a/b.txt\" is damaged"},
        {readBack::DeflateShort("a/b.txt"),
         "the deflate data of \"a/b.txt\" is shorter than its size"},
        {readBack::UnknownMethod("a/b.txt"), "\"a/b.txt\" uses an unknown method"},
        {readBack::SizeDiffers("a/b.txt", 9, 10), "\"a/b.txt\" holds 9 bytes, not 10"},
        {readBack::CrcDiffers("a/b.txt"), "\"a/b.txt\" has a wrong CRC"},
        {readBack::TestError("bad thing"), "the test failed: bad thing"},
    };
    for (const auto& [problem, expected] : problems)
        EXPECT_EQ(problem, expected);
}

// The space rules' texts, word for word: FAT32 foreseen and while writing, the three shortages,
// the stop for the reserve.
TEST(OutcomeTest, EachSpaceTextInBothLanguages) {
    // The 64-bit type keeps the products below in the type of the byte counts.
    constexpr std::uint64_t MiB = 1024 * 1024;
    // Shared by both FAT32 cases, the one foreseen and the one met while writing. It starts with a
    // space because it follows "and" directly; the Portuguese tail follows a colon in the same
    // way.
    const std::wstring fat = L" the destination is FAT32, which holds no file of 4 GB or more; an "
                             L"NTFS or exFAT disk does";
    const std::wstring fatShown = L" o destino é um disco FAT32, que não guarda arquivos de 4 GB ou "
                                  L"mais. Use um disco NTFS ou exFAT.";
    // The first half of all three shortage texts. The archive's 44.0 MB is not a field of
    // Shortage: it is the need less the reserve, 300 - 256. The English sizes have a decimal
    // point, and the Portuguese ones below the comma.
    const std::wstring need =
        L"not enough space for the backup in \"E:\\B\\\": it needs 300.0 MB (the archive, about "
        L"44.0 MB, and a reserve of 256.0 MB kept free), and 100.0 MB is free";
    const std::wstring needShown =
        L"não há espaço para o backup em \"E:\\B\\\": são necessários 300,0 MB (o arquivo de "
        L"backup, cerca de 44,0 MB, e uma reserva de 256,0 MB que fica livre no disco) e há 100,0 MB livres.";
    // Each of the three shortages leads to a different second half. This one has the last field
    // true, which reports that deletion is switched off.
    Shortage off{300 * MiB, 256 * MiB, 100 * MiB, 0, 0, true};
    // Two backups were deleted and space is still short, so the text gives that count and says the
    // others could not be deleted.
    Shortage partly{300 * MiB, 256 * MiB, 100 * MiB, 0, 2, false};
    // Nothing was deleted, because all that may go is 1.5 MB: 100 + 1.5 = 101.5 MB is still far
    // below the 300 needed. The text gives that size as the reason.
    Shortage little{300 * MiB, 256 * MiB, 100 * MiB, 3 * MiB / 2, 0, false};
    struct Case {
        SpaceMessage message;
        std::wstring english, shown;
    };
    // FatText's flag picks the moment: false for a size expected before writing, true for a stop
    // at 4 GB. ReserveStopText takes the reserve first and then what was left, here 255 MB against
    // 256, one below the limit.
    const Case cases[] = {
        {FatText(L"F:\\", false),
         L"the archive for \"F:\\\" is expected to reach 4 GB or more, and" + fat,
         L"o arquivo de backup para \"F:\\\" deve ter 4 GB ou mais:" + fatShown},
        {FatText(L"F:\\", true), L"stopped writing the archive in \"F:\\\": it reached 4 GB, and" + fat,
         L"a gravação do arquivo de backup em \"F:\\\" parou ao chegar a 4 GB:" + fatShown},
        {ShortageText(L"E:\\B\\", off),
         need + L"; deleting old backups is switched off in the archiver's settings",
         needShown + L" Apagar backups antigos está desligado nas configurações do compactador."},
        {ShortageText(L"E:\\B\\", partly),
         need + L"; 2 old backups were deleted, and the others that may go could not be",
         needShown + L" Foram apagados 2 backups antigos, e os outros que podiam ser apagados não puderam."},
        {ShortageText(L"E:\\B\\", little),
         need + L"; deleting every old backup that may go would free only 1.5 MB, so none was deleted",
         needShown + L" Mesmo apagando todos os backups antigos que podem ser apagados (1,5 MB), "
                     L"faltaria espaço; nenhum foi apagado."},
        {ReserveStopText(L"E:\\B\\", 256 * MiB, 255 * MiB),
         L"stopped writing the archive in \"E:\\B\\\" to keep the reserve of 256.0 MB free (255.0 MB "
         L"was left): the disk is filling up",
         L"a gravação do arquivo de backup em \"E:\\B\\\" parou para manter livre a reserva de 256,0 "
         L"MB no disco (restavam 255,0 MB)."},
    };
    for (const Case& c : cases) {
        // The English text marks the row in a failure report, as both checks below serve every
        // row.
        SCOPED_TRACE(c.english);
        EXPECT_EQ(c.message.english, c.english);
        EXPECT_EQ(c.message.shown, c.shown);
    }
}

// The progress window's words and counts and the message box's title, as the user reads them.
TEST(OutcomeTest, TheWindowsWords) {
    // The count comes first and the size second, in the format that SizeText gives.
    EXPECT_EQ(ListedText(12, 3 * 1024 * 1024 / 2), L"12 arquivos, 1,5 MB");
    // What is done comes first and the total second; both carry their own unit, so they may differ
    // in it.
    EXPECT_EQ(PackedText(1024 * 1024, 2 * 1024 * 1024), L"1,0 MB de 2,0 MB");
    const std::pair<const wchar_t*, const wchar_t*> words[] = {
        {shown::BoxTitle, L"Backup - arquivo de backup"},
        {shown::WindowTitle, L"Backup - criando o arquivo"},
        {shown::Adding, L"Adicionando:"},
        {shown::Cancel, L"Cancelar"},
        {shown::Waiting, L"Aguardando o fim de outro backup nesta pasta..."},
        {shown::Listing, L"Listando os arquivos..."},
        {shown::Cancelling, L"Cancelando..."},
        {shown::Made, L"Arquivo de backup criado:"},
        {shown::Close, L"Fechar"},
    };
    // Both members of the pair are pointers, and EXPECT_EQ on two pointers compares addresses.
    // Making one side a std::wstring makes it compare the characters.
    for (const auto& [word, expected] : words)
        EXPECT_EQ(std::wstring(word), expected);
}

} // namespace
} // namespace archiver
