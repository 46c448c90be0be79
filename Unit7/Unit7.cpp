// TForm7's handlers.
#include "Unit7/Unit7.h"

#include "backup/Backup.h"

// Carries the window's settings through its life: FormCreate loads both folder boxes, Destino and
// Auto, and FormClose writes the boxes and the check box's state back. In between, the handlers
// pick folders, run the backup and open the destination. Destino is shared: loading, a pick and a
// backup run set it, and SpeedButton1Click prefers it to the box. FormCreate has to come before
// FormActivate, which decides by Auto whether to back up unasked.
TForm7* Form7 = nullptr;

namespace {

// Points the form's Ini at a settings file for one load or save, and clears it on every way out.
class IniScope {
public:
    IniScope(settings::TIniFile*& slot, settings::TIniFile& file) : slot_(slot) { slot_ = &file; }
    ~IniScope() { slot_ = nullptr; }
    IniScope(const IniScope&) = delete;
    IniScope& operator=(const IniScope&) = delete;

private:
    settings::TIniFile*& slot_;
};

// The text without its leading and trailing characters of code U+0020 or below.
std::wstring TrimControls(const std::wstring& text) {
    std::size_t first = 0, last = text.size();
    while (first < last && text[first] <= L' ')
        ++first;
    // Bounded by first, so text made only of blanks ends as an empty string.
    while (last > first && text[last - 1] <= L' ')
        --last;
    return text.substr(first, last - first);
}

} // namespace

TForm7::TForm7(const TForm7Controls& controls, platform::Services& env)
    : edtAddDir(controls.edtAddDir), edtDestDir(controls.edtDestDir), Label1(controls.Label1),
      CheckBox1(controls.CheckBox1), window_(controls.window), env_(env) {}

void TForm7::FormCreate() {
    CarregarConfiguracoes();
    if (Auto == settings::kYes)
        CheckBox1.SetChecked(true);
}

void TForm7::FormActivate() {
    ExecutarAoIniciar();
}

void TForm7::ExecutarAoIniciar() {
    window_.PaintNow();
    if (Auto != settings::kYes)
        return;
    env_.waiter.Sleep(1000);
    BitBtn1Click();
    Label1.SetText(texts::kThanks);
    window_.PaintStatusNow();
}

void TForm7::FormClose() {
    // Auto follows the check box only from here on; ticking it earlier changes nothing until the
    // close.
    Auto = CheckBox1.Checked() ? settings::kYes : settings::kNo;
    SalvarConfiguracoes();
}

void TForm7::SpeedButton2Click() {
    window_.Close();
}

void TForm7::BitBtn1Click() {
    // Run hands the folders back even when it refuses them; with "D:\bk" in the box, Destino
    // becomes "D:\bk\".
    backup::Folders taken = backup::Run(edtDestDir.Text(), edtAddDir.Text(), env_, Label1);
    Destino = std::move(taken.destino);
    Origem = std::move(taken.origem);
}

bool TForm7::CaminhoSemEspacos(const std::wstring& path) {
    return path.find(L' ') == std::wstring::npos;
}

bool TForm7::ChooseFolder(platform::EditBox& box, const std::wstring& instruction) {
    box.SetColor(platform::clWhite);
    std::wstring picked;
    if (env_.picker.PickFolder(instruction, picked))
        box.SetText(picked);
    // A cancelled pick that leaves picked empty passes too, and the box keeps its text.
    if (CaminhoSemEspacos(picked))
        return true;
    env_.dialogs.ShowMessage(platform::DialogKind::Error, texts::kPathHasBlank);
    box.SetText(L"");
    box.SetFocus();
    box.SetColor(platform::clSkyBlue);
    return false;
}

void TForm7::btnaddDirClick() {
    ChooseFolder(edtAddDir, texts::kPickSource);
}

void TForm7::btnAddDestinoClick() {
    // After a refused path Destino keeps its former value, though the box is now empty.
    if (!ChooseFolder(edtDestDir, texts::kPickDestination))
        return;
    const std::wstring boxText = edtDestDir.Text();
    if (!boxText.empty())
        Destino = TrimControls(boxText);
}

void TForm7::SpeedButton1Click() {
    const std::wstring boxText = edtDestDir.Text();
    if (Destino.empty() && boxText.empty()) {
        env_.dialogs.ShowMessage(platform::DialogKind::Warning, texts::kNoDestination);
        return;
    }
    // With nothing chosen or backed up since the box was typed in, the box is what the user means.
    env_.shell.ShowFolder(Destino.empty() ? TrimControls(boxText) : Destino);
}

void TForm7::CarregarConfiguracoes() {
    using namespace settings;
    TIniFile file(env_.profile, kSettingsPath);
    // Declared after file, so Ini is cleared before the object it points to is destroyed.
    IniScope scope(Ini, file);
    edtDestDir.SetText(Ini->ReadString(kSection, kKeyDestino, L""));
    Destino = Ini->ReadString(kSection, kKeyDestino, L"");
    edtAddDir.SetText(Ini->ReadString(kSection, kKeyOrigem, L""));
    Auto = Ini->ReadString(kSection, kKeyAuto, L"");
}

void TForm7::SalvarConfiguracoes() {
    using namespace settings;
    TIniFile file(env_.profile, kSettingsPath);
    IniScope scope(Ini, file);
    // Saves the box, not Destino, so the backslash a run appends never piles up in the settings.
    Ini->WriteString(kSection, kKeyDestino, edtDestDir.Text());
    Ini->WriteString(kSection, kKeyOrigem, edtAddDir.Text());
    Ini->WriteString(kSection, kKeyAuto, Auto);
}
