// The control description of the "Módulo Backup" window, laid out at 96 pixels per inch.
#pragma once

#include <array>

#include "platform/Color.h"

namespace layout {

constexpr int kDesignDpi = 96;
constexpr int kClientWidth = 530;
constexpr int kClientHeight = 258;
constexpr const wchar_t* kCaption = L"M\u00f3dulo Backup";
constexpr const wchar_t* kApplicationTitle = L"Backup v1.0";
constexpr const wchar_t* kFontFace = L"Tahoma";
constexpr int kFontPoints = 8;
constexpr int kSourceMaxLength = 580;
constexpr const wchar_t* kSourceHint = L"Alerta: Caminhos muito longos podem causar erro.";

enum class Kind { SpeedButton, BitBtn, Panel, Label, Button, Edit, CheckBox };

// Control identifiers, stable for UI automation and tests.
enum Id : int {
    idSpeedButton1 = 101,
    idSpeedButton2,
    idBitBtn1,
    idPanel1,
    idLabel2,
    idBtnaddDir,
    idEdtAddDir,
    idPanel2,
    idLabel3,
    idBtnAddDestino,
    idEdtDestDir,
    idPanel3,
    idLabel1,
    idCheckBox1,
};

struct Control {
    const wchar_t* name;
    int id;
    Kind kind;
    int parentId; // 0: the window itself
    int left, top, width, height;
    const wchar_t* caption;
    bool tabStop;
};

// In creation order, which is also the tab order among the focusable controls.
inline constexpr std::array<Control, 14> kControls{{
    {L"BitBtn1", idBitBtn1, Kind::BitBtn, 0, 8, 150, 412, 35, L"Fazer Backup", true},
    {L"Panel1", idPanel1, Kind::Panel, 0, 8, 16, 411, 61, L"", false},
    {L"Label2", idLabel2, Kind::Label, idPanel1, 8, 8, 87, 13, L"Pasta de origem : ", false},
    {L"btnaddDir", idBtnaddDir, Kind::Button, idPanel1, 373, 27, 26, 21, L"...", true},
    {L"edtAddDir", idEdtAddDir, Kind::Edit, idPanel1, 8, 27, 357, 21, L"", true},
    {L"Panel2", idPanel2, Kind::Panel, 0, 9, 83, 411, 61, L"", false},
    {L"Label3", idLabel3, Kind::Label, idPanel2, 8, 8, 87, 13, L"Pasta de destino :", false},
    {L"btnAddDestino", idBtnAddDestino, Kind::Button, idPanel2, 372, 27, 26, 21, L"...", true},
    {L"edtDestDir", idEdtDestDir, Kind::Edit, idPanel2, 8, 27, 356, 21, L"", true},
    {L"CheckBox1", idCheckBox1, Kind::CheckBox, 0, 218, 235, 202, 17,
     L"Executar Backup ao iniciar o programa", true},
    {L"Panel3", idPanel3, Kind::Panel, 0, 8, 191, 412, 38, L"", false},
    {L"Label1", idLabel1, Kind::Label, idPanel3, 8, 10, 0, 13, L"", false},
    {L"SpeedButton1", idSpeedButton1, Kind::SpeedButton, 0, 425, 16, 100, 110, L"Exibir Arquivos",
     false},
    {L"SpeedButton2", idSpeedButton2, Kind::SpeedButton, 0, 425, 140, 100, 110,
     L"Salvar \r\nConfigura\u00e7\u00f5es\r\ne Sair", false},
}};

// What assistive tools call a control whose caption does not say what it does; null: its own.
constexpr const wchar_t* AccessibleName(int id) {
    switch (id) {
    case idBtnaddDir:
        return L"Escolher a pasta de origem";
    case idBtnAddDestino:
        return L"Escolher a pasta de destino";
    default:
        return nullptr;
    }
}

} // namespace layout
