// The "Módulo Backup" window at a DPI: its size and place, its fonts and pictures, where each
// control of the table goes, and laying it all out again when the DPI changes.
#include <cwchar>

#include "Pictures.h"
#include "ui/Form7Window.h"
#include "win32/Dpi.h"
#include "win32/Font.h"
#include "win32/TextLayout.h"

namespace ui {

namespace {

// The table is laid out at the DPI that Scale starts from.
static_assert(layout::kDesignDpi == win32::kBaseDpi);
static_assert(layout::kFontPoints == win32::kWindowFontPoints);

constexpr win32::PictureResource kBitBtn1Picture{IDB_BITBTN1, IDB_BITBTN1_SIZE, IDB_BITBTN1_IMAGES};
constexpr win32::PictureResource kSpeedButton1Picture{IDB_SPEEDBUTTON1, IDB_SPEEDBUTTON1_SIZE,
                                                      IDB_SPEEDBUTTON1_IMAGES};
constexpr win32::PictureResource kSpeedButton2Picture{IDB_SPEEDBUTTON2, IDB_SPEEDBUTTON2_SIZE,
                                                      IDB_SPEEDBUTTON2_IMAGES};

} // namespace

SIZE Form7Window::WindowSize(int dpi) const {
    return win32::WindowSizeForClient(win32::Scale(layout::kClientWidth, dpi),
                                      win32::Scale(layout::kClientHeight, dpi), kMainStyle,
                                      kMainExStyle, dpi);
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
    font_ = win32::WindowFont(dpi, FW_NORMAL);
    boldFont_ = win32::WindowFont(dpi, FW_BOLD);
    bitBtnPicture_ = win32::Picture(instance_, kBitBtn1Picture, setup_.pictureDpis, dpi);
}

win32::Picture Form7Window::SpeedButtonPicture(int id, int dpi) const {
    return win32::Picture(
        instance_, id == layout::idSpeedButton1 ? kSpeedButton1Picture : kSpeedButton2Picture,
        setup_.pictureDpis, dpi);
}

RECT Form7Window::ControlRect(const layout::Control& c) const {
    const int left = win32::Scale(c.left, dpi_), top = win32::Scale(c.top, dpi_);
    RECT rect{left, top, left + win32::Scale(c.width, dpi_), top + win32::Scale(c.height, dpi_)};
    // Labels are as wide as their text in the window's font (13 x 87 for "Pasta de origem : " in
    // Tahoma at 96 DPI, as the table has it).
    if (c.kind == layout::Kind::Label) {
        rect.right = rect.left + win32::TextExtent(font_.get(), c.caption).cx;
        rect.bottom = rect.top + win32::LabelHeight(dpi_);
    }
    if (c.kind == layout::Kind::CheckBox)
        win32::WidenCheckBoxLeftward(rect, font_.get(), c.caption, dpi_);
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
            rect.right = rect.left + win32::TextExtent(font, win32::WindowText(controls_[i])).cx;
        SetWindowPos(controls_[i], nullptr, rect.left, rect.top, rect.right - rect.left,
                     rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    speedButton1_->SetPicture(SpeedButtonPicture(layout::idSpeedButton1, dpi));
    speedButton2_->SetPicture(SpeedButtonPicture(layout::idSpeedButton2, dpi));
    InvalidateRect(hwnd_, nullptr, TRUE);
}

} // namespace ui
