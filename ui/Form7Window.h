// The "Módulo Backup" window on Win32: the main window with its fourteen real child controls,
// owned by the application window; the one procedure that dispatches every message to TForm7's
// handlers, the keyboard interface (Tab, arrows, Enter and the default button), activation and
// closing.
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Unit7/Unit7.h"
#include "Unit7/Unit7Layout.h"
#include "platform/Services.h"
#include "ui/ApplicationWindow.h"
#include "ui/ControlWatch.h"
#include "ui/ControlWrappers.h"
#include "ui/Hint.h"
#include "ui/Panel.h"
#include "ui/SpeedButton.h"
#include "win32/Handles.h"
#include "win32/Picture.h"

namespace ui {

inline constexpr const wchar_t* kForm7Class = L"TForm7";

// What the program hands the window.
struct Form7Setup {
    std::wstring applicationTitle; // the application window's caption, which the taskbar shows
    std::vector<int> pictureDpis;  // the DPIs its pictures are drawn for, in their resources' order
    // Whether the system's high-contrast mode is on, asked at start and at each change of the
    // system's colours or settings; none: the system is asked (win32::HighContrastOn). Tests
    // answer it themselves where the system cannot be switched.
    std::function<bool()> highContrast;
};

class Form7Window : public win32::WindowBase<Form7Window>,
                    public platform::FormWindow,
                    private MainWindow,
                    private FocusListener {
public:
    // Posted when the focus first enters the window; its handling raises FormActivate.
    static constexpr UINT kActivateMessage = WM_APP + 1;
    // The system menu's commands that do what a click on the two picture buttons does, so that
    // the keyboard reaches them (Alt+Space) though they never take the focus.
    static constexpr UINT kShowFilesCommand = 0x0010;
    static constexpr UINT kSaveAndExitCommand = 0x0020;

    // What a handler throws goes to the report: a platform::Error as its message, anything else
    // as the kit reads it (win32::ReportCurrentException).
    Form7Window(HINSTANCE instance, platform::Services& services, win32::ErrorReport report,
                Form7Setup setup);
    ~Form7Window() override;

    // Creates the application window, the main window and its controls, makes Form7 this window's
    // form, then runs FormCreate (an error it raises goes to the report). Throws platform::Error
    // when a window cannot be created.
    void Create();
    // Shows the program as the start-up show command asks: SW_SHOWMAXIMIZED maximised,
    // SW_SHOWMINNOACTIVE minimised to its taskbar button without activation, any other normally.
    void Show(int showCommand);
    // Handles one message of the thread's queue as the message loop must: the window's keys
    // first, then the dialog keys, then translation and dispatch.
    void Dispatch(MSG& message);

    HWND ApplicationHandle() const { return application_ ? application_->Handle() : nullptr; }
    // The child window of one of layout::kControls, by its id.
    HWND Control(int id) const;
    TForm7& Form() { return *form_; }
    int Dpi() const { return dpi_; }

    // platform::FormWindow
    void PaintNow() override;
    void PaintStatusNow() override;
    void Close() override;

private:
    friend class WindowBase<Form7Window>;

    static constexpr DWORD kMainStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    static constexpr DWORD kMainExStyle = WS_EX_CONTROLPARENT;

    static void RegisterClasses(HINSTANCE instance);
    void CreateControls();
    HWND CreateControl(const layout::Control& c, HWND parent);
    std::unique_ptr<Panel>& PanelWithId(int id);
    // MainWindow, for the application window.
    HWND MainHandle() const noexcept override;
    void HideForMinimise() override;
    void ShowAfterRestore() override;

    // Form7Layout.cpp: sizes, places, fonts and pictures at a DPI.
    // The window's size for a DPI, and its rectangle at that size centred on the primary screen.
    SIZE WindowSize(int dpi) const;
    RECT CentredPlace(int dpi) const;
    // The window's fonts and BitBtn1's picture for a DPI, which becomes the window's.
    void MakeFontsAndPictures(int dpi);
    win32::Picture SpeedButtonPicture(int id, int dpi) const;
    // Where a control goes at the window's DPI, in its parent's client coordinates.
    RECT ControlRect(const layout::Control& c) const;
    // Sizes the window (placed at suggested, else where it is), places every control and makes
    // the fonts and pictures for another DPI.
    void Layout(int dpi, const RECT* suggested);

    // Form7Messages.cpp: the window's messages to TForm7's handlers.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(int id, int code);
    void OnClose();
    HBRUSH OnControlColor(HDC dc, HWND control);
    // The picture buttons' commands at the top of the system menu's Close item.
    void AddSystemMenuCommands();
    // The fixed colours, or in high contrast the system's, on the controls that have them.
    void ApplyColors();

    // Form7Keyboard.cpp: keys, focus and the default button.
    void OnControlFocus(HWND control) noexcept override;
    // The default-button look: on a focused "..." button, else on BitBtn1.
    void ShowDefaultButton(HWND focus);
    // Moves the focus back to the control that had it last (at first: BitBtn1).
    void RestoreFocus();
    // True when the window's own keys handled the message: Enter, arrows.
    bool HandleKey(const MSG& message);
    void PressDefaultButton();

    HINSTANCE instance_;
    platform::Services& services_;
    Form7Setup setup_;
    std::unique_ptr<ApplicationWindow> application_;
    int dpi_ = layout::kDesignDpi;

    std::array<HWND, layout::kControls.size()> controls_{}; // in the table's order
    std::unique_ptr<Panel> panel1_, panel2_, panel3_;
    std::unique_ptr<SpeedButton> speedButton1_, speedButton2_;
    std::unique_ptr<Hint> hint_;
    win32::UniqueFont font_, boldFont_;
    win32::Picture bitBtnPicture_;

    EditControl edtAddDir_, edtDestDir_;
    LabelControl label1_;
    CheckControl checkBox1_;
    std::unique_ptr<TForm7> form_;

    HWND lastFocus_ = nullptr;
    bool bitBtnIsDefault_ = true;
    bool highContrast_ = false;
    bool activated_ = false;
    bool closing_ = false;
};

} // namespace ui
