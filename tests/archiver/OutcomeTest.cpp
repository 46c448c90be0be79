// The outcome's texts: one for the window's list and the archive's comment, the window's
// caption and summary, the message box, and the English lines of stderr.
#include "core/Outcome.h"

#include <gtest/gtest.h>

namespace archiver {
namespace {

RunResult Made() {
    RunResult r;
    r.archivePath = L"D:\\Backups\\b.zip";
    r.files = 1;
    r.bytesIn = 1536;
    r.bytesOut = 3 * 1024 * 1024 / 2;
    return r;
}

TEST(OutcomeTest, AMadeArchiveWithNothingToSay) {
    RunResult r = Made();
    EXPECT_EQ(NotesText(r), L"");
    EXPECT_EQ(OutcomeCaption(r), L"Backup concluído");
    EXPECT_EQ(OutcomeSummary(r), L"1 arquivo, 1,5 KB guardados em 1,5 MB - verificado");
    EXPECT_EQ(StderrLines(r, true), std::vector<std::wstring>{L"archive created: D:\\Backups\\b.zip"});
    EXPECT_TRUE(StderrLines(r, false).empty());
}

TEST(OutcomeTest, EverythingLeftOutOrChangedIsSaidOnceInEachLanguage) {
    RunResult r = Made();
    r.exitCode = ExitPartial;
    r.files = 2;
    r.excludedFolder = L"D:\\Dados\\bak";
    r.earlierArchives = {L"D:\\Dados\\1.zip", L"D:\\Dados\\2.zip"};
    r.leftOut = {{L"D:\\Dados\\a", LeftOut::CannotOpen, 32, L"Sharing violation. (32)"},
                 {L"D:\\Dados\\b", LeftOut::CannotRead, 23, L"CRC. (23)"},
                 {L"D:\\Dados\\c", LeftOut::CannotList, 5, L"Access denied. (5)"},
                 {L"D:\\Dados\\d", LeftOut::NameTooLong, 0, L""},
                 {L"D:\\Dados\\e", LeftOut::NameInvalid, 0, L""}};
    r.changed = {L"D:\\Dados\\f"};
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
    EXPECT_EQ(OutcomeSummary(r), L"2 arquivos, 1,5 KB guardados em 1,5 MB - verificado");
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

TEST(OutcomeTest, ARunThatMadeNoArchive) {
    RunResult r;
    r.exitCode = ExitWriteFailed;
    r.message = L"could not write";
    r.shown = L"não foi possível gravar";
    EXPECT_EQ(FailureBoxText(r), L"O arquivo de backup não foi criado.\n\nnão foi possível gravar");
    EXPECT_EQ(StderrLines(r, true), std::vector<std::wstring>{L"error: could not write"});
}

TEST(OutcomeTest, SizesUseTheDecimalComma) {
    EXPECT_EQ(SizeText(0), L"0,0 KB");
    EXPECT_EQ(SizeText(1024 * 1024), L"1,0 MB");
    EXPECT_EQ(SizeText(5ull << 30), L"5,00 GB");
}

// Every failure a run can end with: its exit code and both texts, word for word.
TEST(OutcomeTest, EachFailureHasItsCodeAndBothTexts) {
    const LeftOut first{L"D:\\Dados\\a", LeftOut::CannotOpen, 5, L"Access denied. (5)"};
    struct Case {
        Failure failure;
        int code;
        const wchar_t* message;
        const wchar_t* shown;
    };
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
         L"o arquivo gravado não passou na verificação: CRC of a"},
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
        {failed::CompressionFailed(L"out of memory", L"D:\\a"), ExitInternal,
         L"out of memory while compressing \"D:\\a\"", L"memória insuficiente ao compactar \"D:\\a\""},
        {failed::CompressionFailed(L"deflate failed", L"D:\\a"), ExitInternal,
         L"deflate failed while compressing \"D:\\a\"", L"falha na compressão ao compactar \"D:\\a\""},
        {failed::ThreadNotStarted(), ExitInternal, L"could not start a compression thread",
         L"não foi possível iniciar uma tarefa de compressão"},
        {failed::HeaderLimit(L"D:\\a"), ExitInternal,
         L"internal error: \"D:\\a\" grew past the 4 GiB limit of its header",
         L"erro interno: \"D:\\a\" passou do limite de 4 GiB do cabeçalho"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(c.failure.code, c.code);
        EXPECT_EQ(c.failure.message, c.message);
        EXPECT_EQ(c.failure.shown, c.shown);
    }
    EXPECT_EQ(InvalidCommandLineText(L"unknown switch -x", L"usage: archiver a ..."),
              L"Linha de comando do arquivador inválida: unknown switch -x\n\nusage: archiver a ...");
}

} // namespace
} // namespace archiver
