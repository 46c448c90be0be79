// The "Módulo Backup" window's keyboard: the window's own keys before the dialog keys, Enter and
// the default button, arrows through the tab order, and where the focus goes back to.
#include "ui/Form7Window.h"

namespace ui {

void Form7Window::Dispatch(MSG& message) {
    if (HandleKey(message))
        return;
    if (hwnd_ && IsDialogMessageW(hwnd_, &message)) {
        // The dialog keys restyle push buttons after a focus move (Wine takes the default look
        // off every button, the newly focused one too): put back what the focus says.
        if (hwnd_ && IsChild(hwnd_, GetFocus()))
            ShowDefaultButton(GetFocus());
        return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

bool Form7Window::HandleKey(const MSG& message) {
    if (!hwnd_ || !(message.hwnd == hwnd_ || IsChild(hwnd_, message.hwnd)))
        return false;
    switch (message.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (message.wParam == VK_RETURN) {
            // Not translated, so no Enter character reaches (and beeps in) a box.
            const bool modified = message.message == WM_SYSKEYDOWN || GetKeyState(VK_SHIFT) < 0 ||
                                  GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0;
            if (!modified)
                PressDefaultButton();
            return true;
        }
        if (message.message == WM_KEYDOWN && message.wParam >= VK_LEFT &&
            message.wParam <= VK_DOWN) {
            // On a control that has no use for arrows they walk the tab order.
            HWND focus = GetFocus();
            if (!focus || !IsChild(hwnd_, focus))
                return false;
            const LRESULT wants = SendMessageW(focus, WM_GETDLGCODE, message.wParam,
                                               reinterpret_cast<LPARAM>(&message));
            if (wants & (DLGC_WANTARROWS | DLGC_WANTALLKEYS))
                return false;
            const bool back = message.wParam == VK_LEFT || message.wParam == VK_UP;
            if (HWND next = GetNextDlgTabItem(hwnd_, focus, back))
                SetFocus(next);
            return true;
        }
        break;
    case WM_CHAR:
    case WM_SYSCHAR:
        return message.wParam == L'\r';
    default:
        break;
    }
    return false;
}

void Form7Window::PressDefaultButton() {
    HWND focus = GetFocus();
    HWND target = Control(layout::idBitBtn1);
    if (focus == Control(layout::idBtnaddDir) || focus == Control(layout::idBtnAddDestino))
        target = focus;
    if (!IsWindowEnabled(target) || !IsWindowVisible(target))
        return;
    SendMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(target), BN_CLICKED),
                 reinterpret_cast<LPARAM>(target));
}

void Form7Window::OnControlFocus(HWND control) noexcept {
    lastFocus_ = control;
    ShowDefaultButton(control);
    if (!activated_) {
        activated_ = true;
        PostMessageW(hwnd_, kActivateMessage, 0, 0);
    }
}

void Form7Window::ShowDefaultButton(HWND focus) {
    // A focused "..." button is the one Enter presses, and looks it; else BitBtn1 does.
    bool onOtherButton = false;
    for (int id : {layout::idBtnaddDir, layout::idBtnAddDestino}) {
        HWND button = Control(id);
        const bool focused = button == focus;
        onOtherButton = onOtherButton || focused;
        const bool isDefault =
            (GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
        if (focused != isDefault)
            SendMessageW(button, BM_SETSTYLE, focused ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
    if (bitBtnIsDefault_ == onOtherButton) {
        bitBtnIsDefault_ = !onOtherButton;
        InvalidateRect(Control(layout::idBitBtn1), nullptr, FALSE);
    }
}

void Form7Window::RestoreFocus() {
    HWND target = lastFocus_;
    if (!target || !IsWindow(target) || !IsWindowVisible(target) || !IsWindowEnabled(target))
        target = Control(layout::idBitBtn1);
    if (GetFocus() != target)
        SetFocus(target);
}

} // namespace ui
