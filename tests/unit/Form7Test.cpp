// TForm7's handlers against fakes: settings load and save, the start-up backup, folder choice,
// showing the backup folder.
#include <gtest/gtest.h>

#include "Unit7/Unit7.h"
#include "fakes/Fakes.h"

using platform::DialogKind;

namespace {

const std::wstring kIni = L"C:\\Clientes\\BackupConfig.ini";
// The `õ` is lower case among capitals. `Store` and `Stored` build their keys from this constant,
// so it has to stay in step with the section name the form uses.
const std::wstring kSection = L"CONFIGURA\u00c7\u00f5ES";
const std::wstring kNao = L"N\u00e3o";

// The edits, the label and the window share the platform's log, so a test can check the order of
// steps across all of them. The check box takes no log, and its state is read directly. The
// members are built in the order written: the log's owner first, the form last, since it works on
// the controls above it.
class Form7Test : public testing::Test {
protected:
    fakes::Platform fake;
    fakes::Edit source{fake.log, L"edtAddDir"};
    fakes::Edit dest{fake.log, L"edtDestDir"};
    fakes::Label status{fake.log, L"Label1"};
    fakes::Check check;
    fakes::Window window{fake.log};
    TForm7 form{TForm7Controls{source, dest, status, check, window}, fake.services};

    void Store(const std::wstring& key, const std::wstring& value) {
        fake.profile.values[{kIni, kSection, key}] = value;
    }
    // `at` throws for a key that was never written and so fails the test, where `[]` would quietly
    // yield an empty text.
    std::wstring Stored(const std::wstring& key) {
        return fake.profile.values.at({kIni, kSection, key});
    }
    void InstallArchiverAndFolders() {
        fake.files.folders = {L"C:\\Backup\\", L"D:\\Dados", L"C:\\Arquivos de programas\\WinRAR"};
    }
    // Returns the log from a size noted earlier, so that what `FormCreate` logs while loading
    // stays out of the comparison.
    std::vector<std::wstring> LogSince(std::size_t from) const {
        return {fake.log.begin() + static_cast<std::ptrdiff_t>(from), fake.log.end()};
    }
};

TEST_F(Form7Test, FormCreateLoadsBoxesAndFields) {
    Store(L"Destino", L"C:\\Backup");
    Store(L"Origem", L"D:\\Dados");
    Store(L"AutoExecutar", L"Sim");
    form.Origem = L"untouched";
    form.FormCreate();

    EXPECT_EQ(dest.Text(), L"C:\\Backup");
    EXPECT_EQ(form.Destino, L"C:\\Backup");
    EXPECT_EQ(source.Text(), L"D:\\Dados");
    EXPECT_EQ(form.Origem, L"untouched"); // the source field is not loaded
    EXPECT_EQ(form.Auto, L"Sim");
    EXPECT_TRUE(check.checked);
    // The settings file is held only while the handler runs; loading also ends with one flush of
    // it, as the next line checks.
    EXPECT_EQ(form.Ini, nullptr);
    EXPECT_EQ(fake.profile.flushes, std::vector<std::wstring>{kIni});
}

TEST_F(Form7Test, OnlyExactSimTicksTheBoxAndRunsTheStartupBackup) {
    // The loop variable is a `std::wstring` so that the comparison with `L"Sim"` below compares
    // texts and not pointers.
    for (const std::wstring value : {L"Sim", L"sim", L"SIM", L"N\u00e3o", L"", L" Sim"}) {
        SCOPED_TRACE(testing::PrintToString(value));
        // Each value gets its own platform, controls and form, so a backup run for one value
        // leaves no trace for the next.
        fakes::Platform p;
        fakes::Edit s{p.log, L"s"}, d{p.log, L"d"};
        fakes::Label l{p.log, L"Label1"};
        fakes::Check c;
        fakes::Window w{p.log};
        TForm7 f{TForm7Controls{s, d, l, c, w}, p.services};
        p.profile.values[{kIni, kSection, L"AutoExecutar"}] = value;

        f.FormCreate();
        // Drops what loading logged. With the box unticked, activation must then leave `paint`
        // alone: no wait, no start and no label text.
        p.log.clear();
        f.FormActivate();
        const bool on = value == L"Sim";
        EXPECT_EQ(c.checked, on);
        if (on)
            EXPECT_EQ(l.Text(), L"Obrigado por usar este sistema !");
        else
            EXPECT_EQ(p.log, std::vector<std::wstring>{L"paint"});
    }
}

TEST_F(Form7Test, MissingFileLoadsEmpty) {
    form.FormCreate();
    EXPECT_EQ(dest.Text(), L"");
    EXPECT_EQ(source.Text(), L"");
    EXPECT_EQ(form.Destino, L"");
    EXPECT_EQ(form.Auto, L"");
    EXPECT_FALSE(check.checked);
    EXPECT_EQ(dest.GetColor(), platform::clWindow);
}

TEST_F(Form7Test, StartupBackupWaitsRunsThenThanks) {
    InstallArchiverAndFolders();
    Store(L"Destino", L"C:\\Backup");
    Store(L"Origem", L"D:\\Dados");
    Store(L"AutoExecutar", L"Sim");
    form.FormCreate();
    // Noted after loading, so the list below holds only the steps of the activation.
    const auto mark = fake.log.size();
    form.FormActivate();

    // The order matters to the user: the window is painted before the one-second wait, and the
    // status is painted again after the last text. The success text is soon replaced by the
    // thanks.
    EXPECT_EQ(LogSince(mark),
              (std::vector<std::wstring>{
                  L"paint", L"sleep 1000", L"start WinRar.exe", L"Label1.text=Backup Total :)",
                  L"Label1.text=Obrigado por usar este sistema !", L"paint-status"}));
    // The field takes over the folder as the run returns it: loaded as `C:\Backup`, it now ends in
    // a backslash.
    EXPECT_EQ(form.Destino, L"C:\\Backup\\");
}

// No folder exists in this test and no source is stored, so the run stops at the warning; the
// thanks follow all the same.
TEST_F(Form7Test, StartupBackupThanksEvenAfterAWarning) {
    Store(L"Destino", L"C:\\Nada");
    Store(L"AutoExecutar", L"Sim");
    form.FormCreate();
    const auto mark = fake.log.size();
    form.FormActivate();

    EXPECT_EQ(LogSince(mark),
              (std::vector<std::wstring>{L"paint", L"sleep 1000",
                                         L"dialog Verifique os Diret\u00f3rios de Origem e Destino",
                                         L"Label1.text=Obrigado por usar este sistema !",
                                         L"paint-status"}));
}

// What is saved is the box, not the field. After the click the field holds `C:\Backup\`; were that
// written, the next load would put the extra backslash into the box.
TEST_F(Form7Test, FormCloseSavesBoxesAndTheCheckBox) {
    InstallArchiverAndFolders();
    dest.SetText(L"C:\\Backup");
    source.SetText(L"D:\\Dados");
    form.BitBtn1Click(); // leaves Destino with its trailing "\"
    for (bool ticked : {true, false}) {
        check.checked = ticked;
        // Only the writes are cleared for each pass. The flushes add up, which is why two are
        // expected after the loop.
        fake.profile.writes.clear();
        form.FormClose();
        EXPECT_EQ(form.Auto, ticked ? L"Sim" : kNao);
        EXPECT_EQ(fake.profile.writes,
                  (std::vector<std::wstring>{L"Destino", L"Origem", L"AutoExecutar"}));
        EXPECT_EQ(Stored(L"Destino"), L"C:\\Backup");
        EXPECT_EQ(Stored(L"Origem"), L"D:\\Dados");
        EXPECT_EQ(Stored(L"AutoExecutar"), ticked ? L"Sim" : kNao);
        EXPECT_EQ(form.Ini, nullptr);
    }
    EXPECT_EQ(fake.profile.flushes.size(), 2u);
}

// Relies on `Stored` throwing for a missing key: an empty box must leave an entry with an empty
// value behind.
TEST_F(Form7Test, EmptyValuesAreWrittenNotRemoved) {
    form.FormClose();
    EXPECT_EQ(Stored(L"Destino"), L"");
    EXPECT_EQ(Stored(L"Origem"), L"");
}

TEST_F(Form7Test, FailedWriteRaisesStopsLaterWritesAndReleasesTheFile) {
    fake.profile.failingFiles.insert(kIni);
    dest.SetText(L"C:\\Backup");
    try {
        form.FormClose();
        // Reached only if no exception came. One of another type passes the handler below and
        // fails the test as well.
        FAIL() << "the close must fail";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.Message(), L"Unable to write to C:\\Clientes\\BackupConfig.ini");
    }
    // The fake notes the attempt before it fails, so the key that failed is listed and the two
    // after it are absent.
    EXPECT_EQ(fake.profile.writes, std::vector<std::wstring>{L"Destino"});
    // The flush and the cleared pointer show that the file is let go on the way out of a failed
    // close too.
    EXPECT_EQ(fake.profile.flushes, std::vector<std::wstring>{kIni});
    EXPECT_EQ(form.Ini, nullptr);
    EXPECT_EQ(dest.Text(), L"C:\\Backup");
}

TEST_F(Form7Test, SaveAndExitButtonClosesTheWindow) {
    form.SpeedButton2Click();
    EXPECT_EQ(fake.log, std::vector<std::wstring>{L"close"});
}

// Folder choice: one row per picker outcome, run on both "..." buttons.
struct PickCase {
    const char* name;
    // False when the picker was cancelled; `picked` then plays no part.
    bool confirmed;
    std::wstring picked;
    // Means that no error is shown, so a cancelled choice counts as accepted too.
    bool accepted;
    const wchar_t* destino = nullptr; // Destino after a confirmed destination; null: as picked
};

// 3 + 255 = 258 characters without a blank; the whole of it must reach the box.
const std::wstring kLongPath = L"C:\\" + std::wstring(255, L'x');

// Only a space gets a path refused; a tab is let through. With a leading tab the box keeps the
// path as picked, while `Destino` receives it trimmed.
const PickCase kPickCases[] = {
    {"cancel", false, L"", true},
    {"plain", true, L"C:\\Dados", true},
    {"blank", true, L"C:\\Meus Dados", false},
    {"tab only", true, L"C:\\Tab\there", true},
    {"leading tab", true, L"\tC:\\Dados", true, L"C:\\Dados"},
    {"longest path", true, kLongPath, true},
};

TEST_F(Form7Test, FolderChoiceOutcomes) {
    for (const bool destination : {false, true}) {
        for (const auto& c : kPickCases) {
            SCOPED_TRACE(std::string(c.name) + (destination ? " (destination)" : " (source)"));
            fakes::Edit& box = destination ? dest : source;
            fakes::Edit& other = destination ? source : dest;
            // The blanks around the old text tell the two results of a cancel apart: the box keeps
            // them, but `Destino` becomes `C:\Antes`.
            box.SetText(L"  C:\\Antes\t");
            box.focused = false;
            // A colour given to the box not in use, to show that neither button touches the other
            // one's box.
            other.SetColor(platform::clSkyBlue);
            form.Destino = L"previous";
            fake.dialogs.shown.clear();
            fake.picker.answer = {c.confirmed, c.picked};

            destination ? form.btnAddDestinoClick() : form.btnaddDirClick();

            EXPECT_EQ(fake.picker.instructions.back(), destination
                                                           ? L"Selecione a pasta de Destino"
                                                           : L"Selecione a pasta de Origem");
            EXPECT_EQ(other.GetColor(), platform::clSkyBlue);
            if (c.accepted) {
                EXPECT_TRUE(fake.dialogs.shown.empty());
                EXPECT_EQ(box.GetColor(), platform::clWhite);
                EXPECT_FALSE(box.focused);
                const std::wstring expectedBox = c.confirmed ? c.picked : L"  C:\\Antes\t";
                EXPECT_EQ(box.Text(), expectedBox);
                // The source button never changes `Destino`. The destination button sets it to the
                // picked path, to the row's own value if it has one, or after a cancel to the
                // trimmed text of the box.
                EXPECT_EQ(form.Destino, !destination  ? L"previous"
                                        : c.confirmed ? (c.destino ? c.destino : c.picked)
                                                      : L"C:\\Antes");
            } else {
                ASSERT_EQ(fake.dialogs.shown.size(), 1u);
                EXPECT_EQ(fake.dialogs.shown[0].kind, DialogKind::Error);
                EXPECT_EQ(fake.dialogs.shown[0].text,
                          L"O caminho at\u00e9 a pasta n\u00e3o pode conter espa\u00e7os");
                EXPECT_EQ(box.Text(), L"");
                EXPECT_TRUE(box.focused);
                EXPECT_EQ(box.GetColor(), platform::clSkyBlue);
                EXPECT_EQ(form.Destino, L"previous");
            }
        }
    }
}

// The order is the point here: the refused path stays in the box while the dialog is open, and
// only then is the box emptied, focused and coloured.
TEST_F(Form7Test, RefusedPathIsShownUntilTheErrorIsClosed) {
    fake.picker.answer = {true, L"C:\\Meus Dados"};
    const auto mark = fake.log.size();
    form.btnaddDirClick();
    EXPECT_EQ(LogSince(mark),
              (std::vector<std::wstring>{
                  L"edtAddDir.color", L"pick Selecione a pasta de Origem",
                  L"edtAddDir.text=C:\\Meus Dados",
                  L"dialog O caminho at\u00e9 a pasta n\u00e3o pode conter espa\u00e7os",
                  L"edtAddDir.text=", L"edtAddDir.focus", L"edtAddDir.color"}));
}

// The counterpart of the cancel row above: with text in the box a cancel copies it to `Destino`,
// with an empty box the earlier value stays.
TEST_F(Form7Test, CancelWithEmptyDestinationBoxKeepsDestino) {
    form.Destino = L"C:\\Backup";
    form.btnAddDestinoClick();
    EXPECT_EQ(form.Destino, L"C:\\Backup");
}

// `Destino` wins over the box, and the box, trimmed, counts only when `Destino` is empty. No
// folder is installed in the fake, so the rows also show that the folder is opened without a check
// that it exists.
TEST_F(Form7Test, ShowFolderDecision) {
    const struct {
        const wchar_t* destino;
        const wchar_t* box;
        const wchar_t* shown; // nullptr: the warning instead
    } cases[] = {
        {L"", L"", nullptr},
        {L"C:\\Backup\\", L"", L"C:\\Backup\\"},
        {L"C:\\Backup\\", L"D:\\Outro", L"C:\\Backup\\"},
        {L"", L"  D:\\Digitado ", L"D:\\Digitado"},
        {L"C:\\Falta", L"", L"C:\\Falta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.destino) + L" | " + c.box));
        fake.dialogs.shown.clear();
        fake.shell.shown.clear();
        form.Destino = c.destino;
        dest.SetText(c.box);
        form.SpeedButton1Click();
        if (c.shown) {
            EXPECT_TRUE(fake.dialogs.shown.empty());
            EXPECT_EQ(fake.shell.shown, std::vector<std::wstring>{c.shown});
        } else {
            EXPECT_TRUE(fake.shell.shown.empty());
            ASSERT_EQ(fake.dialogs.shown.size(), 1u);
            EXPECT_EQ(fake.dialogs.shown[0].kind, DialogKind::Warning);
            EXPECT_EQ(fake.dialogs.shown[0].text,
                      L"N\u00e3o existe diret\u00f3rio de Destino Configurado");
        }
    }
}

} // namespace
