// TForm7, the "Módulo Backup" window: its state, its controls as the handlers see them, its
// handlers.
#pragma once

#include <string>

#include "platform/Controls.h"
#include "platform/Services.h"
#include "settings/IniFile.h"

// The controls the handlers read and write; the window that owns them binds these.
struct TForm7Controls {
    platform::EditBox& edtAddDir;
    platform::EditBox& edtDestDir;
    platform::TextControl& Label1;
    platform::CheckBox& CheckBox1;
    platform::FormWindow& window;
};

class TForm7 {
public:
    TForm7(const TForm7Controls& controls, platform::Services& env);
    TForm7(const TForm7&) = delete;
    TForm7& operator=(const TForm7&) = delete;

    // Window events.
    void FormCreate();
    void FormActivate();
    void FormClose();

    // Control events.
    void BitBtn1Click();
    void btnaddDirClick();
    void btnAddDestinoClick();
    void SpeedButton1Click();
    void SpeedButton2Click();

    settings::TIniFile* Ini = nullptr; // set only while the settings are loaded or saved
    std::wstring Origem;
    std::wstring Destino;
    std::wstring Auto;

    platform::EditBox& edtAddDir;
    platform::EditBox& edtDestDir;
    platform::TextControl& Label1;
    platform::CheckBox& CheckBox1;

private:
    static bool CaminhoSemEspacos(const std::wstring& path);
    void CarregarConfiguracoes();
    void SalvarConfiguracoes();
    void ExecutarAoIniciar();
    // Runs a folder choice into one box; true when the picked path was accepted.
    bool ChooseFolder(platform::EditBox& box, const std::wstring& instruction);

    platform::FormWindow& window_;
    platform::Services& env_;
};

// The one window the program has, while it runs.
extern TForm7* Form7;

namespace texts {
inline const std::wstring kPickSource = L"Selecione a pasta de Origem";
inline const std::wstring kPickDestination = L"Selecione a pasta de Destino";
inline const std::wstring kPathHasBlank =
    L"O caminho at\u00e9 a pasta n\u00e3o pode conter espa\u00e7os";
inline const std::wstring kNoDestination = L"N\u00e3o existe diret\u00f3rio de Destino Configurado";
inline const std::wstring kThanks = L"Obrigado por usar este sistema !";
} // namespace texts
