// The "Módulo Backup" window on Win32: the application window that owns it and carries the
// program's taskbar button, the main window with its fourteen real child controls, the one
// procedure that dispatches every message to TForm7's handlers, the keyboard interface (Tab,
// arrows, Enter and the default button), activation and closing.
#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Unit7/Unit7.h"
#include "Unit7/Unit7Layout.h"
#include "platform/Services.h"
#include "ui/Controls.h"

namespace win32 {

inline constexpr const wchar_t* kApplicationClass = L"TApplication";
inline constexpr const wchar_t* kForm7Class = L"TForm7";

// The show command the process was started with (STARTF_USESHOWWINDOW), else SW_SHOWNORMAL.
int StartupShowCommand();

class Form7Window;

// The application object's window, class "TApplication", titled with the application title: it
// is visible but has no size, carries the program's one taskbar button and owns the main window.
// Minimising it hides the main window, restoring it shows the main window again, and its Close
// closes the main window.
class ApplicationWindow {
public:
    ApplicationWindow(HINSTANCE instance, Form7Window& main, const ErrorReport& report);
    ApplicationWindow(const ApplicationWindow&) = delete;
    ApplicationWindow& operator=(const ApplicationWindow&) = delete;
    ~ApplicationWindow();

    HWND Handle() const { return hwnd_; }
    bool Minimised() const { return minimised_; }
    // Shows it without activating it: minimised, or at its place.
    void Show(bool minimised);

    template <typename Object> friend LRESULT CALLBACK ObjectProcedure(HWND, UINT, WPARAM, LPARAM);

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    HWND hwnd_ = nullptr;
    Form7Window& main_;
    const ErrorReport& report_;
    bool minimised_ = false;
};

class Form7Window : public platform::FormWindow, private FocusListener {
public:
    // Posted when the focus first enters the window; its handling raises FormActivate.
    static constexpr UINT kActivateMessage = WM_APP + 1;

    // pictureDpis: the DPIs the program's pictures are drawn for, in the order of their resources.
    Form7Window(HINSTANCE instance, platform::Services& services, ErrorReport report,
                std::vector<int> pictureDpis);
    Form7Window(const Form7Window&) = delete;
    Form7Window& operator=(const Form7Window&) = delete;
    ~Form7Window() override;

    // Creates the application window, the main window and its controls, makes Form7 this window's
    // form, then runs FormCreate (an error it raises goes to the report). Throws platform::Error
    // when a window cannot be created.
    void Create();
    // Shows the program as the start-up show command asks: SW_SHOWMAXIMIZED maximised,
    // SW_SHOWMINNOACTIVE minimised to its taskbar button without activation, any other normally.
    void Show(int showCommand);
    // Handles one message of the thread's queue as the message loop does: the window's keys
    // first, then the dialog keys, then translation and dispatch.
    void Dispatch(MSG& message);
    // Runs the message loop until the main window is gone; returns WM_QUIT's code.
    int Run();

    HWND Handle() const { return hwnd_; }
    HWND ApplicationHandle() const { return application_ ? application_->Handle() : nullptr; }
    // The child window of one of layout::kControls, by its id.
    HWND Control(int id) const;
    TForm7& Form() { return *form_; }
    int Dpi() const { return dpi_; }

    // platform::FormWindow
    void PaintNow() override;
    void PaintStatusNow() override;
    void Close() override;

    template <typename Object> friend LRESULT CALLBACK ObjectProcedure(HWND, UINT, WPARAM, LPARAM);

private:
    friend class ApplicationWindow;

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void CreateControls();
    // The window's size for a DPI, and its rectangle at that size centred on the primary screen.
    SIZE WindowSize(int dpi) const;
    RECT CentredPlace(int dpi) const;
    // The window's fonts and BitBtn1's picture for a DPI, which becomes the window's.
    void MakeFontsAndPictures(int dpi);
    // Where a control goes at the window's DPI, in its parent's client coordinates.
    RECT ControlRect(const layout::Control& c) const;
    // Sizes the window (placed at suggested, else where it is), places every control and makes
    // the fonts and pictures for another DPI.
    void Layout(int dpi, const RECT* suggested);
    void OnCommand(int id, int code);
    void OnClose();
    HBRUSH OnControlColor(HDC dc, HWND control);
    void OnControlFocus(HWND control) noexcept override;
    // The default-button look: on a focused "..." button, else on BitBtn1.
    void ShowDefaultButton(HWND focus);
    // Moves the focus back to the control that had it last (at first: BitBtn1).
    void RestoreFocus();
    // True when the window's own keys handled the message: Enter, arrows.
    bool HandleKey(const MSG& message);
    void PressDefaultButton();
    void HideForMinimise();
    void ShowAfterRestore();

    HINSTANCE instance_;
    platform::Services& services_;
    ErrorReport report_;
    std::vector<int> pictureDpis_;
    std::unique_ptr<ApplicationWindow> application_;
    HWND hwnd_ = nullptr;
    int dpi_ = 96;

    std::array<HWND, layout::kControls.size()> controls_{};
    std::unique_ptr<Panel> panels_[3];
    std::unique_ptr<SpeedButton> speedButtons_[2];
    std::unique_ptr<Hint> hint_;
    UniqueFont font_, boldFont_;
    Picture bitBtnPicture_;

    EditControl edtAddDir_, edtDestDir_;
    LabelControl label1_;
    CheckControl checkBox1_;
    std::unique_ptr<TForm7> form_;

    HWND lastFocus_ = nullptr;
    bool bitBtnIsDefault_ = true;
    bool activated_ = false;
    bool closing_ = false;
};

} // namespace win32
