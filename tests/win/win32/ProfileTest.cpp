// The settings file under Wine: TIniFile and the window's load and save over the real profile
// functions, with the bytes they leave on disk.
#include <gtest/gtest.h>

#include "Driver.h"
#include "Unit7/Unit7.h"
#include "backup/Backup.h"
#include "fakes/Fakes.h"
#include "platform/win32/Win32Services.h"
#include "settings/IniFile.h"

namespace {

using settings::kSection;
using settings::kSettingsPath;

// The folder of the settings file. CreateDirectoryW fails on an existing folder, so the tests that
// create it need to start without it, and the missing-folder test relies on its absence.
const std::wstring kFolder = L"C:\\Clientes";

// Each call opens a new TIniFile on the given store. The default is a text no case stores, so a
// missing key can be told from an empty value.
std::wstring Read(platform::ProfileStore& store, const std::wstring& key) {
    settings::TIniFile ini(store, kSettingsPath);
    return ini.ReadString(kSection, key, L"<default>");
}

TEST(TIniFileTest, WritesTheAnsiCodePageAndReadsTheSameBack) {
    ASSERT_TRUE(CreateDirectoryW(kFolder.c_str(), nullptr));
    win32::ProfileStore store;
    {
        // The block ends this object's life before the file is examined as bytes. The keys are
        // expected on disk in the order written here.
        settings::TIniFile ini(store, kSettingsPath);
        ini.WriteString(kSection, settings::kKeyDestino, L"C:\\Backup");
        ini.WriteString(kSection, settings::kKeyOrigem, L"C:\\Dados");
        ini.WriteString(kSection, settings::kKeyAuto, settings::kNo);
    }
    // cp1252, CRLF, no byte-order mark.
    EXPECT_EQ(wintest::ReadBytes(kSettingsPath), "[CONFIGURA\xc7\xf5"
                                                 "ES]\r\n"
                                                 "Destino=C:\\Backup\r\n"
                                                 "Origem=C:\\Dados\r\n"
                                                 "AutoExecutar=N\xe3o\r\n");
    // The second pass shows that reading changes neither the file's answers nor the store's.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(testing::Message() << "read " << pass + 1);
        EXPECT_EQ(Read(store, settings::kKeyDestino), L"C:\\Backup");
        EXPECT_EQ(Read(store, settings::kKeyOrigem), L"C:\\Dados");
        EXPECT_EQ(Read(store, settings::kKeyAuto), settings::kNo);
    }
    EXPECT_EQ(Read(store, L"Faltando"), L"<default>");
}

TEST(TIniFileTest, ALongValueIsKeptWholeButReadThroughTheBuffer) {
    ASSERT_TRUE(CreateDirectoryW(kFolder.c_str(), nullptr));
    win32::ProfileStore store;
    std::wstring value;
    // 3000 letters running from a to z again and again, all ASCII, so each becomes one byte on
    // disk and can be narrowed one by one for the search below.
    for (int i = 0; value.size() < 3000; ++i)
        value += static_cast<wchar_t>(L'a' + i % 26);
    value.resize(3000);
    {
        settings::TIniFile ini(store, kSettingsPath);
        ini.WriteString(kSection, settings::kKeyOrigem, value);
    }
    EXPECT_NE(wintest::ReadBytes(kSettingsPath).find(std::string(value.begin(), value.end())),
              std::string::npos);
    // The buffer also holds the terminating null, so one character fewer than its size comes back:
    // a buffer of 10 would give 9.
    EXPECT_EQ(Read(store, settings::kKeyOrigem), value.substr(0, settings::kReadBufferChars - 1));
}

// What the profile functions do with blanks and quotes around a value, as measured under Wine:
// blanks before a value are dropped when it is written, blanks after it are written but dropped
// when it is read; then one pair of matching double or single quotes around the value is dropped
// on read, and what they held is kept as it is (blanks included). A lone or unmatched quote stays.
// A file written by hand reads the same way, blanks around the key included.
TEST(TIniFileTest, BlanksAroundAValueAndOnePairOfQuotesAreDropped) {
    ASSERT_TRUE(CreateDirectoryW(kFolder.c_str(), nullptr));
    struct Case {
        std::wstring written;
        std::string onDisk;
        std::wstring readBack;
    };
    // In the last case the outer quotes form the pair: "a""b" loses its first and last character
    // and reads as a""b. In the one before, the value begins with C, so its inner quotes stay.
    const Case cases[] = {
        {L"  C:\\Backup  ", "C:\\Backup  ", L"C:\\Backup"},
        {L"\t C:\\Backup\t", "C:\\Backup\t", L"C:\\Backup"},
        {L"\"C:\\Meus Backups\"", "\"C:\\Meus Backups\"", L"C:\\Meus Backups"},
        {L"'C:\\Dados'", "'C:\\Dados'", L"C:\\Dados"},
        {L"\" C:\\Dados \"", "\" C:\\Dados \"", L" C:\\Dados "},
        {L"\"C:\\Dados", "\"C:\\Dados", L"\"C:\\Dados"},
        {L"\"C:\\Dados'", "\"C:\\Dados'", L"\"C:\\Dados'"},
        {L"C:\\\"a\" \"b\"", "C:\\\"a\" \"b\"", L"C:\\\"a\" \"b\""},
        {L"\"a\"\"b\"", "\"a\"\"b\"", L"a\"\"b"},
    };
    win32::ProfileStore store;
    // Each round overwrites the same key in the same file, so the value found belongs to the
    // current case.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "value [" << c.written << "]");
        {
            settings::TIniFile ini(store, kSettingsPath);
            ini.WriteString(kSection, settings::kKeyDestino, c.written);
        }
        // The key in front and the line end behind pin the value down exactly: a blank too many or
        // too few on disk would make the search fail.
        EXPECT_NE(wintest::ReadBytes(kSettingsPath).find("Destino=" + c.onDisk + "\r\n"),
                  std::string::npos)
            << wintest::ReadBytes(kSettingsPath);
        EXPECT_EQ(Read(store, settings::kKeyDestino), c.readBack);
    }

    // CREATE_ALWAYS empties the file the loop left. Share mode 0 keeps others from opening it
    // until the handle is closed, so CloseHandle must come before the read.
    HANDLE file = CreateFileW(kSettingsPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The literal is split after \xf5 because a hex escape takes in every hex digit that follows,
    // and the E of ES is one.
    const std::string text = "[CONFIGURA\xc7\xf5"
                             "ES]\r\n  Destino =   C:\\Backup  \r\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    // The file was changed without going through the store, and profile functions may answer from
    // a cached copy, so the flush comes before the read.
    store.Flush(kSettingsPath);
    EXPECT_EQ(Read(store, settings::kKeyDestino), L"C:\\Backup");
}

// A profile store that passes everything to the real one and counts the writes.
class CountingStore : public platform::ProfileStore {
public:
    std::wstring ReadString(const std::wstring& file, const std::wstring& section,
                            const std::wstring& key, const std::wstring& defaultValue,
                            std::size_t bufferChars) override {
        return real.ReadString(file, section, key, defaultValue, bufferChars);
    }
    bool WriteString(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                     const std::wstring& value) override {
        // Counted before the real call, so a write that fails is counted too.
        ++writes;
        return real.WriteString(file, section, key, value);
    }
    void Flush(const std::wstring& file) override {
        ++flushes;
        real.Flush(file);
    }
    win32::ProfileStore real;
    int writes = 0, flushes = 0;
};

// TForm7 with in-memory controls over the real folder test and profile file.
struct Form7Setup {
    // Members are built in this order and destroyed in reverse: the log comes before the fakes
    // that take it, and the form comes last, so it goes first while its controls and services
    // still exist.
    fakes::EventLog log;
    fakes::Edit edtAddDir{log, L"edtAddDir"}, edtDestDir{log, L"edtDestDir"};
    fakes::Label Label1{log, L"Label1"};
    fakes::Check CheckBox1;
    fakes::Window window{log};
    win32::FileSystem files;
    fakes::Shell shell{log};
    fakes::Dialogs dialogs{log};
    fakes::FolderPicker picker{log};
    fakes::Waiter waiter{log};
    CountingStore profile;
    platform::Services services{files, shell, dialogs, picker, waiter, profile};
    TForm7 form{TForm7Controls{edtAddDir, edtDestDir, Label1, CheckBox1, window}, services};
};

TEST(Form7SettingsTest, TheWindowsValuesSurviveAClose) {
    ASSERT_TRUE(CreateDirectoryW(kFolder.c_str(), nullptr));
    // The second round saves over the file of the first, so the change from no to yes is covered
    // as well.
    for (bool automatic : {false, true}) {
        SCOPED_TRACE(testing::Message() << "automatic " << automatic);
        {
            Form7Setup closing;
            closing.edtDestDir.SetText(L"C:\\C\u00f3pias");
            closing.edtAddDir.SetText(L"C:\\Dados da Empresa");
            closing.CheckBox1.checked = automatic;
            // The handler is called directly and does the saving; no real window is involved.
            closing.form.FormClose();
        }
        const std::string bytes = wintest::ReadBytes(kSettingsPath);
        EXPECT_NE(bytes.find("Destino=C:\\C\xf3pias\r\n"), std::string::npos) << bytes;
        EXPECT_NE(bytes.find(automatic ? "AutoExecutar=Sim\r\n" : "AutoExecutar=N\xe3o\r\n"),
                  std::string::npos)
            << bytes;

        // A second form with its own controls and store, so nothing is carried over in the objects
        // of the first.
        Form7Setup opening;
        opening.form.FormCreate();
        EXPECT_EQ(opening.edtDestDir.Text(), L"C:\\C\u00f3pias");
        EXPECT_EQ(opening.edtAddDir.Text(), L"C:\\Dados da Empresa");
        EXPECT_EQ(opening.CheckBox1.checked, automatic);
        EXPECT_EQ(opening.form.Auto, automatic ? settings::kYes : settings::kNo);
    }
}

// The folder is deliberately not created here.
TEST(Form7SettingsTest, ASaveIntoAMissingFolderStopsAtTheFirstWriteWithItsText) {
    Form7Setup setup;
    setup.edtDestDir.SetText(L"C:\\Backup");
    // Stays empty if FormClose throws nothing, and the comparison below then fails.
    std::wstring message;
    try {
        setup.form.FormClose();
    } catch (const platform::Error& error) {
        message = error.Message();
    }
    EXPECT_EQ(message, L"Unable to write to C:\\Clientes\\BackupConfig.ini");
    // A full save writes three keys. The count of 1 shows that the first failure ends it, and the
    // flush count shows that the store is still flushed once on the way out.
    EXPECT_EQ(setup.profile.writes, 1);
    EXPECT_EQ(setup.profile.flushes, 1);
    EXPECT_EQ(GetFileAttributesW(kFolder.c_str()), INVALID_FILE_ATTRIBUTES)
        << "the folder was created";
}

TEST(Form7SettingsTest, AfterARunTheDestinationIsSavedAsTheBoxHoldsIt) {
    ASSERT_TRUE(CreateDirectoryW(kFolder.c_str(), nullptr));
    Form7Setup setup;
    setup.edtDestDir.SetText(L"C:\\Backup"); // missing: the run stops at its warning
    // This folder exists, so the destination alone is what the run objects to.
    setup.edtAddDir.SetText(L"C:\\windows");
    setup.form.BitBtn1Click();
    // Asserted, not just expected, because the next line reads the first entry.
    ASSERT_EQ(setup.dialogs.shown.size(), 1u);
    EXPECT_EQ(setup.dialogs.shown[0].text, backup::kFoldersWarning);
    // The run leaves its own copy of the destination with a trailing separator, while the box
    // keeps the text as typed.
    EXPECT_EQ(setup.form.Destino, L"C:\\Backup\\");
    setup.form.FormClose();
    const std::string bytes = wintest::ReadBytes(kSettingsPath);
    // The line end directly after Backup rules out the form with the separator, so the saved value
    // came from the box and not from Destino.
    EXPECT_NE(bytes.find("Destino=C:\\Backup\r\n"), std::string::npos) << bytes;
}

} // namespace
