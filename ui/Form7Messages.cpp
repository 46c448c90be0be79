// The "Módulo Backup" window's procedure: each message to its TForm7 handler or its own answer
// (commands, painting BitBtn1, colours, activation, the default button, closing, a new DPI, the
// system menu's commands, high contrast switched).
#include "ui/Form7Window.h"

#include "ui/PictureButton.h"

namespace ui {

LRESULT Form7Window::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item.CtlID != layout::idBitBtn1)
            break;
        DrawPictureButton(item, bitBtnPicture_, bitBtnIsDefault_, dpi_);
        return TRUE;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return reinterpret_cast<LRESULT>(
            OnControlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
    case WM_ACTIVATE:
        // Activation puts the focus back where it was, not on the window itself.
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam))
            RestoreFocus();
        return 0;
    case WM_SETFOCUS:
        RestoreFocus();
        return 0;
    case kActivateMessage:
        form_->FormActivate();
        return 0;
    case DM_GETDEFID:
        return MAKELRESULT(layout::idBitBtn1, DC_HASDEFID);
    case DM_SETDEFID:
        return TRUE; // BitBtn1 stays the default button
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_SYSCOMMAND:
        // The picture buttons' commands: what a click on the button does.
        if ((wParam & 0xFFF0) == kShowFilesCommand || (wParam & 0xFFF0) == kSaveAndExitCommand) {
            const bool showFiles = (wParam & 0xFFF0) == kShowFilesCommand;
            SendMessageW((showFiles ? speedButton1_ : speedButton2_)->Handle(), BM_CLICK, 0, 0);
            return 0;
        }
        break;
    case WM_SETTINGCHANGE:
        if (wParam == SPI_SETHIGHCONTRAST)
            ApplyColors();
        break;
    case WM_SYSCOLORCHANGE:
        ApplyColors();
        break;
    case WM_DPICHANGED:
        Layout(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

void Form7Window::OnCommand(int id, int code) {
    if (code != BN_CLICKED || !form_)
        return;
    switch (id) {
    case layout::idBitBtn1:
        form_->BitBtn1Click();
        break;
    case layout::idBtnaddDir:
        form_->btnaddDirClick();
        break;
    case layout::idBtnAddDestino:
        form_->btnAddDestinoClick();
        break;
    case layout::idSpeedButton1:
        form_->SpeedButton1Click();
        break;
    case layout::idSpeedButton2:
        form_->SpeedButton2Click();
        break;
    default:
        break; // IDOK and IDCANCEL from the dialog keys, the check box: nothing to run
    }
}

void Form7Window::OnClose() {
    if (closing_ || !form_)
        return;
    closing_ = true;
    bool saved = false;
    try {
        form_->FormClose();
        saved = true;
    } catch (...) {
        // The close is abandoned: the window stays as it is.
        win32::ReportCurrentException(report_);
    }
    closing_ = false;
    if (saved)
        DestroyWindow(hwnd_);
}

HBRUSH Form7Window::OnControlColor(HDC dc, HWND control) {
    switch (GetDlgCtrlID(control)) {
    case layout::idEdtAddDir:
        return edtAddDir_.PaintColors(dc);
    case layout::idEdtDestDir:
        return edtDestDir_.PaintColors(dc);
    case layout::idLabel1: // the status line
        SetTextColor(dc, highContrast_ ? GetSysColor(COLOR_WINDOWTEXT)
                                       : ColorOf(platform::clBlue, COLOR_WINDOWTEXT));
        SetBkColor(dc, panel3_->Background());
        return panel3_->Brush();
    case layout::idLabel2:
    case layout::idLabel3: {
        const Panel& panel = GetDlgCtrlID(control) == layout::idLabel2 ? *panel1_ : *panel2_;
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, panel.Background());
        return panel.Brush();
    }
    default:
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return GetSysColorBrush(COLOR_BTNFACE);
    }
}

} // namespace ui
