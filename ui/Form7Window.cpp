// The "Módulo Backup" window: its classes, its creation from the control table, showing,
// minimising with the application window, painting at once and closing.
#include "ui/Form7Window.h"

#include <exception>

#include "Pictures.h"
#include "platform/Error.h"
#include "win32/Accessible.h"
#include "win32/Dpi.h"
#include "win32/ErrorText.h"

namespace ui {

namespace {

// For a child window the menu argument of CreateWindowExW carries the control's id. The int is
// widened to INT_PTR first so that the cast to a pointer type has the right size in a 64-bit
// build.
HMENU ControlMenu(int id) {
    return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
}

// Reads the thread's last error, so it has to be called straight after the failed creation, before
// another Win32 call can overwrite the code.
platform::Error CreationError(const wchar_t* what) {
    return platform::Error(std::wstring(L"Cannot create ") + what + L": " +
                           win32::ErrorText(GetLastError()));
}

// The one metric gives both width and height, so SM_CXICON yields the large square icon and
// SM_CXSMICON the small one. A failed load gives null, which is passed on to the window classes as
// it is.
HICON ProgramIcon(HINSTANCE instance, int sizeMetric) {
    const int size = GetSystemMetrics(sizeMetric);
    return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_MAINICON), IMAGE_ICON, size,
                                         size, LR_DEFAULTCOLOR));
}

// The report, told a platform::Error by its own message: the kit knows only the standard library's
// exceptions, and a platform::Error's what() is no text for the user.
win32::ErrorReport ReadingPlatformErrors(win32::ErrorReport report) {
    // The text handed in is used only when no platform::Error is being handled. That can be told
    // only while the report is called from inside a catch block; elsewhere current_exception() is
    // null and the text goes through unchanged.
    return [report = std::move(report)](const std::wstring& text) {
        if (const std::exception_ptr current = std::current_exception()) {
            try {
                // Rethrowing is the way to learn the type behind an exception_ptr. Any other type
                // ends in the empty catch and falls through to the plain report below, so the
                // report runs once in either case.
                std::rethrow_exception(current);
            } catch (const platform::Error& error) {
                report(error.Message());
                return;
            } catch (...) {
            }
        }
        report(text);
    };
}

} // namespace

// Has to run before the first window is made, since CreateWindowExW fails for an unregistered
// class. The two icons are shared by the application window's class and the form's.
void Form7Window::RegisterClasses(HINSTANCE instance) {
    const HICON icon = ProgramIcon(instance, SM_CXICON);
    const HICON smallIcon = ProgramIcon(instance, SM_CXSMICON);
    ApplicationWindow::Register(instance, icon, smallIcon);

    WNDCLASSEXW form{};
    form.lpszClassName = kForm7Class;
    form.hInstance = instance;
    form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    form.hIcon = icon;
    form.hIconSm = smallIcon;
    // A class background given as a system colour is its index plus one, since zero would mean no
    // brush: COLOR_BTNFACE is 15, so 16 is stored.
    form.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    WindowBase::Register(form);

    Panel::Register(instance);
    SpeedButton::Register(instance);
    Hint::Register(instance);
}

// Makes no window yet; Create does. The wrapped report becomes report_, which is also handed to
// the child controls, so their errors are read the same way.
Form7Window::Form7Window(HINSTANCE instance, platform::Services& services,
                         win32::ErrorReport report, Form7Setup setup)
    : WindowBase(ReadingPlatformErrors(std::move(report))), instance_(instance),
      services_(services), setup_(std::move(setup)) {}

// DestroyWindow sends its messages before it returns, so it is called here, while the form and the
// control objects still exist. The application window owns the main window and therefore goes
// after it.
Form7Window::~Form7Window() {
    if (hwnd_)
        DestroyWindow(hwnd_);
    // Cleared only if it still points to this window's form, so that a form set by another window
    // is left alone.
    if (Form7 == form_.get())
        Form7 = nullptr;
    application_.reset();
}

// controls_ runs parallel to layout::kControls, so the index found in the table is also the
// handle's index. The result is null for an unknown id and for a control not made yet.
HWND Form7Window::Control(int id) const {
    for (std::size_t i = 0; i < layout::kControls.size(); ++i) {
        if (layout::kControls[i].id == id)
            return controls_[i];
    }
    return nullptr;
}

// The order matters: classes, then the owner, then the main window, then fonts, then the controls
// that use them, then the form that works on the controls. Failures up to the controls are thrown
// to the caller; an error in FormCreate is only reported, and the window stays.
void Form7Window::Create() {
    RegisterClasses(instance_);
    application_ = std::make_unique<ApplicationWindow>(instance_, setup_.applicationTitle,
                                                       static_cast<MainWindow&>(*this), report_);
    if (!application_->Handle())
        throw CreationError(L"the application window");
    // Made at its size for the system's DPI, centred on the primary screen, with its controls
    // made at their places and fonts: laid out again only if the window's own DPI is another.
    const int dpi = win32::SystemDpi();
    const RECT place = CentredPlace(dpi);
    CreateFor(kMainExStyle, kForm7Class, layout::kCaption, kMainStyle, place.left, place.top,
              place.right - place.left, place.bottom - place.top, application_->Handle(), nullptr,
              instance_);
    if (!hwnd_)
        throw CreationError(L"the main window");
    // Sets the DPI that ControlRect works with and makes the fonts that the controls are given, so
    // it comes before CreateControls.
    MakeFontsAndPictures(dpi);
    CreateControls();
    // Takes its texts from the two picture buttons, so they must exist by now.
    AddSystemMenuCommands();
    ApplyColors();
    // The window may open on a monitor with another DPI than the system's: with 96 for the system
    // and 144 for the window, everything is laid out again at 144 and centred at the new size.
    if (const int own = win32::WindowDpi(hwnd_); own != dpi) {
        const RECT centred = CentredPlace(own);
        Layout(own, &centred);
    }

    form_ = std::make_unique<TForm7>(
        TForm7Controls{edtAddDir_, edtDestDir_, label1_, checkBox1_, *this}, services_);
    // Set before FormCreate runs, so that code it calls can already reach the form through the
    // global.
    Form7 = form_.get();
    try {
        form_->FormCreate();
    } catch (...) {
        // Called inside the catch block, where the wrapped report can still find the exception and
        // show a platform::Error by its own message.
        win32::ReportCurrentException(report_);
    }
}

// Returns the owning pointer itself, so that CreateControl can fill it. An id other than the first
// two falls to panel3_.
std::unique_ptr<Panel>& Form7Window::PanelWithId(int id) {
    return id == layout::idPanel1 ? panel1_ : id == layout::idPanel2 ? panel2_ : panel3_;
}

// Returns null when the control cannot be made, which CreateControls turns into an exception.
// Panels and picture buttons are objects kept in members; the other kinds are plain system
// controls known only by their handles.
HWND Form7Window::CreateControl(const layout::Control& c, HWND parent) {
    using layout::Kind;
    const RECT r = ControlRect(c);
    const int x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
    const DWORD child = WS_CHILD | WS_VISIBLE | (c.tabStop ? WS_TABSTOP : 0);
    switch (c.kind) {
    case Kind::Panel: {
        // The status line's panel is cream; the folder panels have the window's colour.
        const COLORREF background = c.id == layout::idPanel3
                                        ? ColorOf(platform::clCream, COLOR_WINDOW)
                                        : GetSysColor(COLOR_BTNFACE);
        // Named, for assistive tools, by the label it holds, if it holds one.
        std::wstring name;
        // The whole table is searched, because a panel's label is a separate entry that names the
        // panel as its parent. If there were several labels, the last would win; with none the
        // name stays empty.
        for (const layout::Control& inside : layout::kControls) {
            if (inside.parentId == c.id && inside.kind == layout::Kind::Label)
                name = win32::OneLine(inside.caption);
        }
        // The panel gets hwnd_ as its dispatcher, so what the controls inside it send to their
        // parent still arrives at the main window.
        auto& panel = PanelWithId(c.id);
        panel = std::make_unique<Panel>(instance_, parent, c.id, r, background, hwnd_, name,
                                        report_);
        return panel->Handle();
    }
    case Kind::SpeedButton: {
        // Tells the two picture buttons apart: idSpeedButton1 gets the hand cursor, the other the
        // arrow. Their font is passed here, which is why CreateControls sends them no WM_SETFONT.
        const bool exibirArquivos = c.id == layout::idSpeedButton1;
        auto& button = exibirArquivos ? speedButton1_ : speedButton2_;
        button = std::make_unique<SpeedButton>(
            instance_, parent, c.id, r, c.caption,
            LoadCursorW(nullptr, exibirArquivos ? IDC_HAND : IDC_ARROW), boldFont_.get(),
            ColorOf(platform::clNavy, COLOR_WINDOWTEXT), report_);
        button->SetPicture(SpeedButtonPicture(c.id, dpi_));
        return button->Handle();
    }
    // Owner-drawn: the system asks for its painting with WM_DRAWITEM, sent to the parent.
    case Kind::BitBtn:
        return CreateWindowExW(0, L"Button", c.caption, child | BS_OWNERDRAW, x, y, w, h, parent,
                               ControlMenu(c.id), instance_, nullptr);
    case Kind::Button:
        return CreateWindowExW(0, L"Button", c.caption, child | BS_PUSHBUTTON, x, y, w, h, parent,
                               ControlMenu(c.id), instance_, nullptr);
    case Kind::CheckBox:
        return CreateWindowExW(0, L"Button", c.caption, child | BS_AUTOCHECKBOX, x, y, w, h, parent,
                               ControlMenu(c.id), instance_, nullptr);
    // SS_NOPREFIX shows an ampersand in the text as it is instead of underlining the next letter.
    case Kind::Label:
        return CreateWindowExW(0, L"Static", c.caption, child | SS_LEFTNOWORDWRAP | SS_NOPREFIX, x,
                               y, w, h, parent, ControlMenu(c.id), instance_, nullptr);
    // ES_AUTOHSCROLL lets the text grow beyond the visible width of the box.
    case Kind::Edit:
        return CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", c.caption,
                               child | ES_LEFT | ES_AUTOHSCROLL, x, y, w, h, parent,
                               ControlMenu(c.id), instance_, nullptr);
    }
    return nullptr;
}

void Form7Window::CreateControls() {
    using layout::Kind;
    // The one hint of the window, on the source box.
    hint_ = std::make_unique<Hint>(instance_, hwnd_, layout::kSourceHint, report_);
    // The table's order counts twice. A parent must stand before its children, since
    // Control(parentId) finds only handles already stored and a child window cannot be made
    // without a parent; and the Tab key follows the order of creation among siblings.
    for (std::size_t i = 0; i < layout::kControls.size(); ++i) {
        const layout::Control& c = layout::kControls[i];
        HWND made = CreateControl(c, c.parentId ? Control(c.parentId) : hwnd_);
        if (!made)
            throw CreationError(c.name);
        controls_[i] = made;
        if (c.kind != Kind::Panel && c.kind != Kind::SpeedButton)
            SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
        // Only controls that take the focus are watched. Buttons also get the hand cursor, and the
        // source box alone gets the hint.
        if (c.tabStop) {
            const bool button = c.kind == Kind::BitBtn || c.kind == Kind::Button;
            WatchControl(made, *this, report_, button ? LoadCursorW(nullptr, IDC_HAND) : nullptr,
                         c.id == layout::idEdtAddDir ? hint_.get() : nullptr,
                         layout::AccessibleName(c.id));
        }
    }

    HWND source = Control(layout::idEdtAddDir);
    // The limit holds for what the user types or pastes, not for text set by the program. For the
    // destination box, 0 means the edit control's own maximum.
    SendMessageW(source, EM_SETLIMITTEXT, layout::kSourceMaxLength, 0);
    SendMessageW(Control(layout::idEdtDestDir), EM_SETLIMITTEXT, 0, 0);
    edtAddDir_.Attach(source);
    edtDestDir_.Attach(Control(layout::idEdtDestDir));
    label1_.Attach(Control(layout::idLabel1));
    checkBox1_.Attach(Control(layout::idCheckBox1));
    lastFocus_ = Control(layout::idBitBtn1);
}

void Form7Window::AddSystemMenuCommands() {
    // FALSE asks for this window's own copy of the system menu, so the additions do not touch
    // other windows.
    HMENU menu = GetSystemMenu(hwnd_, FALSE);
    // Alt+Space, then E or S (S is also the greyed Size of an English Windows).
    const std::wstring showFiles =
        L"&" + win32::OneLine(win32::WindowText(speedButton1_->Handle()));
    const std::wstring saveAndExit =
        L"&" + win32::OneLine(win32::WindowText(speedButton2_->Handle()));
    // Each item is inserted directly before Close, so the calls run in the order seen: show files,
    // save and exit, separator, Close. The command ids keep their low four bits zero, because the
    // system uses those bits itself in WM_SYSCOMMAND.
    InsertMenuW(menu, SC_CLOSE, MF_BYCOMMAND | MF_STRING, kShowFilesCommand, showFiles.c_str());
    InsertMenuW(menu, SC_CLOSE, MF_BYCOMMAND | MF_STRING, kSaveAndExitCommand, saveAndExit.c_str());
    InsertMenuW(menu, SC_CLOSE, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr);
}

// Needs the panels, picture buttons and edit boxes to exist. It sets both variants in full, so it
// can be run again after the mode has changed in either direction.
void Form7Window::ApplyColors() {
    // An answer supplied in the setup takes precedence over the system's.
    highContrast_ = setup_.highContrast ? setup_.highContrast() : win32::HighContrastOn();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    panel1_->SetBackground(face);
    panel2_->SetBackground(face);
    panel3_->SetBackground(highContrast_ ? GetSysColor(COLOR_WINDOW)
                                         : ColorOf(platform::clCream, COLOR_WINDOW));
    const COLORREF caption = highContrast_ ? GetSysColor(COLOR_BTNTEXT)
                                           : ColorOf(platform::clNavy, COLOR_WINDOWTEXT);
    speedButton1_->SetCaptionColor(caption);
    speedButton2_->SetCaptionColor(caption);
    edtAddDir_.SetHighContrast(highContrast_);
    edtDestDir_.SetHighContrast(highContrast_);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

// Only two commands are treated specially; any other value, SW_HIDE included, shows the window
// normally.
void Form7Window::Show(int showCommand) {
    if (showCommand == SW_SHOWMINNOACTIVE) {
        application_->Show(true); // the main window waits, hidden, for the restore
        return;
    }
    // The owner is shown first, and the main window then follows on top of it.
    application_->Show(false);
    ShowWindow(hwnd_, showCommand == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
}

HWND Form7Window::MainHandle() const noexcept {
    return hwnd_;
}

// The application window exists before the main window does, so there may be nothing to hide yet.
void Form7Window::HideForMinimise() {
    if (hwnd_)
        ShowWindow(hwnd_, SW_HIDE);
}

void Form7Window::ShowAfterRestore() {
    if (!hwnd_)
        return;
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    // Windows may refuse to bring the window to the foreground. The focus is put back only if the
    // window really became active.
    if (GetActiveWindow() == hwnd_)
        RestoreFocus();
}

// Paints at once what is already marked invalid, without waiting for the message loop; it marks
// nothing itself. GdiFlush then pushes out the batched drawing, so it is seen even if the thread
// goes on working.
void Form7Window::PaintNow() {
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    GdiFlush();
}

// The same for the status panel and its children alone, leaving the rest of the window's pending
// painting for later.
void Form7Window::PaintStatusNow() {
    RedrawWindow(panel3_->Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    GdiFlush();
}

void Form7Window::Close() {
    // The same road as the close box: the window's WM_CLOSE, once the click is over.
    PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

} // namespace ui
