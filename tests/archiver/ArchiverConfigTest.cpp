// The archiver's settings file: the defaults, each key, and what a damaged file means.
#include "core/space/ArchiverConfig.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace archiver;

namespace {

TEST(ArchiverConfig, TheInstallersFileReadsAsTheDefaults) {
    // Binary mode hands the parser the file's bytes unchanged, with their line ends and any byte
    // order mark.
    std::ifstream file(ARCHIVER_INSTALLED_CONFIG, std::ios::binary);
    ASSERT_TRUE(file) << ARCHIVER_INSTALLED_CONFIG;
    std::stringstream bytes;
    bytes << file.rdbuf();
    ConfigReading r = ParseArchiverConfig(bytes.str());
    ArchiverConfig d;
    // No notes means that the parser found nothing to object to in the installed file.
    EXPECT_TRUE(r.notes.empty());
    EXPECT_EQ(r.config.reservePercent, d.reservePercent);
    // The file gives sizes in MB and the config holds bytes: 256 shifted by 20 bits is 268435456.
    // These literals tie the installed file to fixed values, so a changed default must be changed
    // here too.
    EXPECT_EQ(r.config.reserveMinBytes, 256ull << 20);
    EXPECT_EQ(r.config.reserveMaxBytes, 10ull << 30);
    EXPECT_EQ(r.config.keepNewest, 3);
    EXPECT_TRUE(r.config.deleteOldBackups);
    EXPECT_TRUE(r.config.lowPriority);
    EXPECT_EQ(r.config.checkDays, 7);
}

TEST(ArchiverConfig, ReadsEachKeyInAnyCaseAndEncoding) {
    // The text mixes LF and CRLF, spaces around an equals sign, both comment signs and a last line
    // with no line end.
    std::string text =
        "; comment\n[compactador]\nreservapercentual = 10\r\nRESERVAMINIMAMB=0\n"
        "ReservaMaximaMB=2048\nManterSempre=5\n# another\nApagarAntigos=0\nprioridade=Normal\n"
        "ConferirACadaDias=0";
    // The second form starts with the UTF-8 byte order mark, which must not hide the first line.
    for (const std::string& bytes : {text, "\xEF\xBB\xBF" + text}) {
        ConfigReading r = ParseArchiverConfig(bytes);
        EXPECT_TRUE(r.notes.empty());
        EXPECT_EQ(r.config.reservePercent, 10u);
        EXPECT_EQ(r.config.reserveMinBytes, 0u);
        EXPECT_EQ(r.config.reserveMaxBytes, 2048ull << 20);
        EXPECT_EQ(r.config.keepNewest, 5);
        EXPECT_FALSE(r.config.deleteOldBackups);
        EXPECT_FALSE(r.config.lowPriority);
        EXPECT_EQ(r.config.checkDays, 0);
    }
    EXPECT_EQ(ParseArchiverConfig("[Compactador]\nconferiracadadias=30\n").config.checkDays, 30);
    // When a key is repeated the last value wins: normal alone would leave lowPriority false.
    EXPECT_TRUE(ParseArchiverConfig("[Compactador]\nPrioridade=normal\nPrioridade=BAIXA\n")
                    .config.lowPriority);
    // As Notepad saves "Unicode": UTF-16LE with a BOM.
    std::string utf16 = "\xFF\xFE";
    // Each ASCII character becomes two bytes, the character and then a zero, which is its UTF-16LE
    // form.
    for (char c : std::string("[Compactador]\r\nApagarAntigos=0\r\n"))
        utf16 += std::string{c, '\0'};
    ConfigReading r = ParseArchiverConfig(utf16);
    EXPECT_TRUE(r.notes.empty());
    EXPECT_FALSE(r.config.deleteOldBackups);
}

TEST(ArchiverConfig, ADamagedValueKeepsItsDefaultAndTheOthersStand) {
    struct Case {
        const char* line;
    };
    // The cases cover text in place of a number, values outside the range (51 percent, 3651 days),
    // an unknown key and a key with no equals sign. Zero is refused for ManterSempre, though
    // ConferirACadaDias accepts it.
    const Case cases[] = {{"ReservaPercentual=cinco"},
                          {"ReservaPercentual=51"},
                          {"ReservaMinimaMB=-1"},
                          {"ReservaMaximaMB=1e3"},
                          {"ManterSempre=0"},
                          {"ApagarAntigos=sim"},
                          {"Prioridade=alta"},
                          {"Prioridade=0"},
                          {"ConferirACadaDias=-1"},
                          {"ConferirACadaDias=3651"},
                          {"ConferirACadaDias=semana"},
                          {"Reserva=5"},
                          {"ManterSempre"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ConfigReading r =
            ParseArchiverConfig(std::string("[Compactador]\nApagarAntigos=0\n") + c.line + "\n");
        // This must be an ASSERT, since the next check reads notes[0].
        ASSERT_EQ(r.notes.size(), 1u);
        EXPECT_NE(r.notes[0].find(L"line 3"), std::wstring::npos);
        EXPECT_FALSE(r.config.deleteOldBackups); // the deliberate choice is kept
        ArchiverConfig d;
        EXPECT_EQ(r.config.reservePercent, d.reservePercent);
        EXPECT_EQ(r.config.reserveMinBytes, d.reserveMinBytes);
        EXPECT_EQ(r.config.reserveMaxBytes, d.reserveMaxBytes);
        EXPECT_EQ(r.config.keepNewest, d.keepNewest);
        EXPECT_TRUE(r.config.lowPriority);
        EXPECT_EQ(r.config.checkDays, d.checkDays);
    }
}

TEST(ArchiverConfig, BinaryGarbageOrAnotherSectionMeansTheDefaults) {
    // The length is given because the text begins with a zero byte, which would otherwise end it
    // at once; 9 counts the eight characters and the literal's closing zero.
    ConfigReading garbage = ParseArchiverConfig(std::string("\x00\x01PK\x03\x04\xFF\n", 9));
    EXPECT_TRUE(garbage.config.deleteOldBackups);
    EXPECT_EQ(garbage.config.keepNewest, 3);
    // A known key under another section is not applied, and the whole text yields a single note.
    ConfigReading other = ParseArchiverConfig("[Outro]\nApagarAntigos=0\n");
    EXPECT_TRUE(other.config.deleteOldBackups);
    EXPECT_EQ(other.notes.size(), 1u);
}

} // namespace
