// The application window and the "Módulo Backup" window: creation, layout at the window's DPI,
// dispatch to TForm7's handlers, keyboard, activation, minimising and closing.
#include "ui/Form7Window.h"

#include <cwchar>

#include "platform/Error.h"
#include "win32/Dpi.h"
#include "ui/Form7Resources.h"
#include "win32/Win32Services.h"

namespace win32 {

namespace {

constexpr DWORD kMainStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kMainExStyle = WS_EX_CONTROLPARENT;
constexpr DWORD kApplicationStyle =
    WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX;

COLORREF ColorOf(platform::Color color, int systemIndex) {
    return color.system ? GetSysColor(systemIndex) : RGB(color.r, color.g, color.b);
}

std::size_t IndexOf(int id) {
    for (std::size_t i = 0; i < layout::kControls.size(); ++i) {
        if (layout::kControls[i].id == id)
            return i;
    }
    return layout::kControls.size();
}

int PanelIndex(int id) {
    return id == layout::idPanel1 ? 0 : id == layout::idPanel2 ? 1 : 2;
}

HMENU ControlMenu(int id) {
    return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
}

platform::Error CreationError(const wchar_t* what) {
    return platform::Error(std::wstring(L"Cannot create ") + what + L": " +
                           ErrorText(GetLastError()));
}

HICON ProgramIcon(HINSTANCE instance, int sizeMetric) {
    const int size = GetSystemMetrics(sizeMetric);
    return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_MAINICON), IMAGE_ICON, size,
                                         size, LR_DEFAULTCOLOR));
}

void RegisterWindowClasses(HINSTANCE instance) {
    WNDCLASSEXW application{};
    application.cbSize = sizeof application;
    application.lpszClassName = kApplicationClass;
    application.hInstance = instance;
    application.lpfnWndProc = &ObjectProcedure<ApplicationWindow>;
    application.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    application.hIcon = ProgramIcon(instance, SM_CXICON);
    application.hIconSm = ProgramIcon(instance, SM_CXSMICON);
    RegisterClassExW(&application); // a second window in the same process reuses the class

    WNDCLASSEXW form = application;
    form.lpszClassName = kForm7Class;
    form.lpfnWndProc = &ObjectProcedure<Form7Window>;
    form.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    RegisterClassExW(&form);

    RegisterControlClasses(instance);
}

UniqueFont WindowFont(int dpi, int weight) {
    LOGFONTW font{};
    font.lfHeight = -MulDiv(layout::kFontPoints, dpi, 72);
    font.lfWeight = weight;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
    wcsncpy(font.lfFaceName, layout::kFontFace, LF_FACESIZE - 1);
    return UniqueFont(CreateFontIndirectW(&font));
}

} // namespace

int StartupShowCommand() {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    return (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWNORMAL;
}

// ---- the application window -------------------------------------------------------------------

ApplicationWindow::ApplicationWindow(HINSTANCE instance, Form7Window& main,
                                     const ErrorReport& report)
    : main_(main), report_(report) {
    // Without a size of its own, in the middle of the screen, under the window it owns.
    const int x = GetSystemMetrics(SM_CXSCREEN) / 2, y = GetSystemMetrics(SM_CYSCREEN) / 2;
    CreateWindowExW(WS_EX_APPWINDOW, kApplicationClass, layout::kApplicationTitle,
                    kApplicationStyle, x, y, 0, 0, nullptr, nullptr, instance, this);
    if (!hwnd_)
        return;
    // Restore, Minimise, Close.
    HMENU menu = GetSystemMenu(hwnd_, FALSE);
    DeleteMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
    DeleteMenu(menu, SC_SIZE, MF_BYCOMMAND);
    DeleteMenu(menu, SC_MOVE, MF_BYCOMMAND);
}

ApplicationWindow::~ApplicationWindow() {
    if (hwnd_)
        DestroyWindow(hwnd_);
}

void ApplicationWindow::Show(bool minimised) {
    if (minimised) {
        minimised_ = true;
        ShowWindow(hwnd_, SW_SHOWMINNOACTIVE);
    } else {
        SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
}

LRESULT ApplicationWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            PostMessageW(main_.Handle(), WM_CLOSE, 0, 0);
            return 0;
        }
        break;
    case WM_CLOSE:
        PostMessageW(main_.Handle(), WM_CLOSE, 0, 0);
        return 0;
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED) {
            if (!minimised_) {
                minimised_ = true;
                main_.HideForMinimise();
            }
        } else if (minimised_) {
            minimised_ = false;
            main_.ShowAfterRestore();
        }
        return 0;
    case WM_SETFOCUS: {
        // The taskbar window hands the activation on to the main window, or to the dialog that
        // the main window is waiting for.
        HWND main = main_.Handle();
        if (!minimised_ && main && IsWindowVisible(main)) {
            HWND target = IsWindowEnabled(main) ? main : GetLastActivePopup(main);
            if (target && target != hwnd_)
                SetActiveWindow(target);
        }
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

// ---- the main window --------------------------------------------------------------------------

Form7Window::Form7Window(HINSTANCE instance, platform::Services& services, ErrorReport report,
                         std::vector<int> pictureDpis)
    : instance_(instance), services_(services), report_(std::move(report)),
      pictureDpis_(std::move(pictureDpis)) {}

Form7Window::~Form7Window() {
    if (hwnd_)
        DestroyWindow(hwnd_);
    if (Form7 == form_.get())
        Form7 = nullptr;
    application_.reset();
}

HWND Form7Window::Control(int id) const {
    const std::size_t index = IndexOf(id);
    return index < controls_.size() ? controls_[index] : nullptr;
}

void Form7Window::Create() {
    RegisterWindowClasses(instance_);
    application_ = std::make_unique<ApplicationWindow>(instance_, *this, report_);
    if (!application_->Handle())
        throw CreationError(L"the application window");
    // Made at its size for the system's DPI, centred on the primary screen, with its controls
    // made at their places and fonts: laid out again only if the window's own DPI is another.
    const int dpi = SystemDpi();
    const RECT place = CentredPlace(dpi);
    CreateWindowExW(kMainExStyle, kForm7Class, layout::kCaption, kMainStyle, place.left, place.top,
                    place.right - place.left, place.bottom - place.top, application_->Handle(),
                    nullptr, instance_, this);
    if (!hwnd_)
        throw CreationError(L"the main window");
    MakeFontsAndPictures(dpi);
    CreateControls();
    if (const int own = WindowDpi(hwnd_); own != dpi) {
        const RECT centred = CentredPlace(own);
        Layout(own, &centred);
    }

    form_ = std::make_unique<TForm7>(
        TForm7Controls{edtAddDir_, edtDestDir_, label1_, checkBox1_, *this}, services_);
    Form7 = form_.get();
    try {
        form_->FormCreate();
    } catch (...) {
        ReportCurrentException(report_);
    }
}

void Form7Window::CreateControls() {
    using layout::Kind;
    // The one hint of the window, on the source box.
    hint_ = std::make_unique<Hint>(instance_, hwnd_, layout::kSourceHint, report_);
    for (std::size_t i = 0; i < layout::kControls.size(); ++i) {
        const layout::Control& c = layout::kControls[i];
        HWND parent = c.parentId ? Control(c.parentId) : hwnd_;
        const RECT r = ControlRect(c);
        const int x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
        const DWORD tab = c.tabStop ? WS_TABSTOP : 0;
        const DWORD child = WS_CHILD | WS_VISIBLE | tab;
        HWND made = nullptr;
        switch (c.kind) {
        case Kind::Panel: {
            const COLORREF background = c.id == layout::idPanel3
                                            ? ColorOf(platform::clCream, COLOR_WINDOW)
                                            : GetSysColor(COLOR_BTNFACE);
            auto& panel = panels_[PanelIndex(c.id)];
            panel = std::make_unique<Panel>(instance_, parent, c.id, r, background, hwnd_, report_);
            made = panel->Handle();
            break;
        }
        case Kind::SpeedButton: {
            auto& button = speedButtons_[c.id == layout::idSpeedButton1 ? 0 : 1];
            button = std::make_unique<SpeedButton>(
                instance_, parent, c.id, r, c.caption,
                LoadCursorW(nullptr, c.id == layout::idSpeedButton1 ? IDC_HAND : IDC_ARROW),
                boldFont_.get(), ColorOf(platform::clNavy, COLOR_WINDOWTEXT), report_);
            button->SetPicture(Picture(
                instance_, c.id == layout::idSpeedButton1 ? IDB_SPEEDBUTTON1 : IDB_SPEEDBUTTON2,
                pictureDpis_, 24, 24, 1, dpi_));
            made = button->Handle();
            break;
        }
        case Kind::BitBtn:
            made = CreateWindowExW(0, L"Button", c.caption, child | BS_OWNERDRAW, x, y, w, h,
                                   parent, ControlMenu(c.id), instance_, nullptr);
            break;
        case Kind::Button:
            made = CreateWindowExW(0, L"Button", c.caption, child | BS_PUSHBUTTON, x, y, w, h,
                                   parent, ControlMenu(c.id), instance_, nullptr);
            break;
        case Kind::CheckBox:
            made = CreateWindowExW(0, L"Button", c.caption, child | BS_AUTOCHECKBOX, x, y, w, h,
                                   parent, ControlMenu(c.id), instance_, nullptr);
            break;
        case Kind::Label:
            made = CreateWindowExW(0, L"Static", c.caption, child | SS_LEFTNOWORDWRAP | SS_NOPREFIX,
                                   x, y, w, h, parent, ControlMenu(c.id), instance_, nullptr);
            break;
        case Kind::Edit:
            made = CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", c.caption,
                                   child | ES_LEFT | ES_AUTOHSCROLL, x, y, w, h, parent,
                                   ControlMenu(c.id), instance_, nullptr);
            break;
        }
        if (!made)
            throw CreationError(c.name);
        controls_[i] = made;
        if (c.kind != Kind::Panel && c.kind != Kind::SpeedButton)
            SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
        if (c.tabStop) {
            const bool button = c.kind == Kind::BitBtn || c.kind == Kind::Button;
            WatchControl(made, *this, button ? LoadCursorW(nullptr, IDC_HAND) : nullptr,
                         c.id == layout::idEdtAddDir ? hint_.get() : nullptr);
        }
    }

    HWND source = Control(layout::idEdtAddDir);
    SendMessageW(source, EM_SETLIMITTEXT, layout::kSourceMaxLength, 0);
    SendMessageW(Control(layout::idEdtDestDir), EM_SETLIMITTEXT, 0, 0);
    edtAddDir_.Attach(source);
    edtDestDir_.Attach(Control(layout::idEdtDestDir));
    label1_.Attach(Control(layout::idLabel1));
    checkBox1_.Attach(Control(layout::idCheckBox1));
    lastFocus_ = Control(layout::idBitBtn1);
}

SIZE Form7Window::WindowSize(int dpi) const {
    return WindowSizeForClient(Scale(layout::kClientWidth, dpi), Scale(layout::kClientHeight, dpi),
                               kMainStyle, kMainExStyle, dpi);
}

RECT Form7Window::CentredPlace(int dpi) const {
    const SIZE size = WindowSize(dpi);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& screen = monitor.rcMonitor;
    const int x = screen.left + (screen.right - screen.left - size.cx) / 2;
    const int y = screen.top + (screen.bottom - screen.top - size.cy) / 2;
    return RECT{x, y, x + size.cx, y + size.cy};
}

void Form7Window::MakeFontsAndPictures(int dpi) {
    dpi_ = dpi;
    font_ = WindowFont(dpi, FW_NORMAL);
    boldFont_ = WindowFont(dpi, FW_BOLD);
    bitBtnPicture_ = Picture(instance_, IDB_BITBTN1, pictureDpis_, 18, 18, 2, dpi);
}

RECT Form7Window::ControlRect(const layout::Control& c) const {
    const int left = Scale(c.left, dpi_), top = Scale(c.top, dpi_);
    RECT rect{left, top, left + Scale(c.width, dpi_), top + Scale(c.height, dpi_)};
    // Labels are as wide as their text in the window's font (13 x 87 for "Pasta de origem : " in
    // Tahoma at 96 DPI, as the table has it).
    if (c.kind == layout::Kind::Label) {
        rect.right = rect.left + TextExtent(font_.get(), c.caption).cx;
        rect.bottom = rect.top + LabelHeight(dpi_);
    }
    if (c.kind == layout::Kind::CheckBox)
        WidenCheckBoxLeftward(rect, font_.get(), c.caption, dpi_);
    return rect;
}

void Form7Window::Layout(int dpi, const RECT* suggested) {
    const SIZE size = WindowSize(dpi);
    if (suggested) {
        SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, size.cx, size.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, size.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    MakeFontsAndPictures(dpi);
    for (std::size_t i = 0; i < layout::kControls.size(); ++i) {
        const layout::Control& c = layout::kControls[i];
        HFONT font = c.kind == layout::Kind::SpeedButton ? boldFont_.get() : font_.get();
        SendMessageW(controls_[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        RECT rect = ControlRect(c);
        // A label keeps the text it has now.
        if (c.kind == layout::Kind::Label)
            rect.right = rect.left + TextExtent(font, WindowText(controls_[i])).cx;
        SetWindowPos(controls_[i], nullptr, rect.left, rect.top, rect.right - rect.left,
                     rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    speedButtons_[0]->SetPicture(Picture(instance_, IDB_SPEEDBUTTON1, pictureDpis_, 24, 24, 1, dpi));
    speedButtons_[1]->SetPicture(Picture(instance_, IDB_SPEEDBUTTON2, pictureDpis_, 24, 24, 1, dpi));
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void Form7Window::Show(int showCommand) {
    if (showCommand == SW_SHOWMINNOACTIVE) {
        application_->Show(true); // the main window waits, hidden, for the restore
        return;
    }
    application_->Show(false);
    ShowWindow(hwnd_, showCommand == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
}

void Form7Window::HideForMinimise() {
    if (hwnd_)
        ShowWindow(hwnd_, SW_HIDE);
}

void Form7Window::ShowAfterRestore() {
    if (!hwnd_)
        return;
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    if (GetActiveWindow() == hwnd_)
        RestoreFocus();
}

void Form7Window::PaintNow() {
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    GdiFlush();
}

void Form7Window::PaintStatusNow() {
    RedrawWindow(panels_[2]->Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    GdiFlush();
}

void Form7Window::Close() {
    // The same road as the close box: the window's WM_CLOSE, once the click is over.
    PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

int Form7Window::Run() {
    MSG message;
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
        if (got == -1)
            return 1;
        Dispatch(message);
    }
    return static_cast<int>(message.wParam);
}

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
        ReportCurrentException(report_);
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
    case layout::idLabel1:
        SetTextColor(dc, ColorOf(platform::clBlue, COLOR_WINDOWTEXT));
        SetBkColor(dc, panels_[2]->Background());
        return panels_[2]->Brush();
    case layout::idLabel2:
    case layout::idLabel3: {
        const Panel& panel = *panels_[GetDlgCtrlID(control) == layout::idLabel2 ? 0 : 1];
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

} // namespace win32
