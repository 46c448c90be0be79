// The real "Módulo Backup" window in this process, on the fakes: its controls against the layout
// table, the application window, keys (Tab, Enter, Esc) as real input, focus, activation,
// minimising, closing, colours, the status line, and errors raised by handlers. One case re-runs
// the layout check in a child process at 144 DPI.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Driver.h"
#include "Pictures.h"
#include "Unit7/Unit7Layout.h"
#include "backup/Backup.h"
#include "fakes/Fakes.h"
#include "settings/IniFile.h"
#include "ui/Form7Window.h"
#include "ui/Hint.h"
#include "win32/Dpi.h"
#include "win32/TextLayout.h"

using namespace std::chrono_literals;
using layout::Kind;

namespace {

[[maybe_unused]] const bool kProcessReady = (win32::EnableDpiAwareness(), true);

// The DPI the layout case expects: 96, or what the parent of a child run asks for.
int ExpectedDpi() {
    wchar_t value[16] = {};
    if (GetEnvironmentVariableW(L"BACKUP_EXPECT_DPI", value, 16) > 0)
        return _wtoi(value);
    return 96;
}

using wintest::ClassOf;

std::wstring TextOf(HWND window) {
    return win32::WindowText(window);
}

// A child's rectangle in its parent's client coordinates.
RECT RectInParent(HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

int TextWidth(HWND window, const std::wstring& text) {
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return size.cx;
}

int Count(const fakes::EventLog& log, const std::wstring& entry) {
    return static_cast<int>(std::count(log.begin(), log.end(), entry));
}

const std::wstring kBackupRan = L"dialog " + backup::kFoldersWarning;
const std::wstring kPickedSource = L"pick " + texts::kPickSource;
const std::wstring kPickedDestination = L"pick " + texts::kPickDestination;
const std::wstring kNoDestinationShown = L"dialog " + texts::kNoDestination;

class WindowTest : public testing::Test {
protected:
    fakes::Platform fake;
    std::vector<std::wstring> reports;
    std::unique_ptr<ui::Form7Window> window;
    bool quit = false;
    std::function<bool()> highContrast; // the window's high-contrast question, when set

    // The suite's cases share one sandbox: a pointer that an earlier case left over a control
    // would make that control hot here (a speed button then draws its raised edge).
    void SetUp() override {
        INPUT input = MouseInput(
            POINT{GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1}, 0);
        ASSERT_EQ(SendInput(1, &input, sizeof(INPUT)), 1u);
    }

    void Start(int showCommand = SW_SHOWNORMAL) { StartWith(fake.services, showCommand); }

    void StartWith(platform::Services& services, int showCommand = SW_SHOWNORMAL) {
        window = std::make_unique<ui::Form7Window>(
            GetModuleHandleW(nullptr), services,
            [this](const std::wstring& message) { reports.push_back(message); },
            ui::Form7Setup{layout::kApplicationTitle, {PICTURE_DPIS}, highContrast});
        window->Create();
        window->Show(showCommand);
        Pump();
    }

    void TearDown() override {
        window.reset();
        Pump();
    }

    HWND Main() const { return window->Handle(); }
    HWND App() const { return window->ApplicationHandle(); }
    HWND Ctl(int id) const { return window->Control(id); }

    // Runs the window's loop until its queue has been empty for a moment (or the bound is hit).
    void Pump(std::chrono::milliseconds quiet = 60ms, std::chrono::milliseconds bound = 5s) {
        const auto end = std::chrono::steady_clock::now() + bound;
        auto lastMessage = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end) {
            MSG message;
            if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT)
                    quit = true;
                else
                    window ? window->Dispatch(message) : (void)DispatchMessageW(&message);
                lastMessage = std::chrono::steady_clock::now();
                continue;
            }
            if (std::chrono::steady_clock::now() - lastMessage >= quiet)
                return;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }

    // Pumps until a condition holds, within a bound.
    bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = 5s) {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            Pump(20ms, 200ms);
        }
        return true;
    }

    static INPUT KeyInput(WORD key, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        return input;
    }

    // A real key press (with modifiers held), as the keyboard sends it, then the loop.
    void Press(WORD key, std::vector<WORD> modifiers = {}) {
        std::vector<INPUT> inputs;
        for (WORD m : modifiers)
            inputs.push_back(KeyInput(m, false));
        inputs.push_back(KeyInput(key, false));
        inputs.push_back(KeyInput(key, true));
        for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
            inputs.push_back(KeyInput(*m, true));
        ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)),
                  inputs.size());
        Pump();
    }

    static POINT Middle(HWND control) {
        RECT rect;
        GetWindowRect(control, &rect);
        return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }

    static INPUT MouseInput(POINT at, DWORD flags) {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dx = MulDiv(at.x, 65536, GetSystemMetrics(SM_CXSCREEN)) + 1;
        input.mi.dy = MulDiv(at.y, 65536, GetSystemMetrics(SM_CYSCREEN)) + 1;
        input.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | flags;
        return input;
    }

    void ClickAt(HWND control) {
        const POINT at = Middle(control);
        INPUT inputs[3] = {MouseInput(at, 0), MouseInput(at, MOUSEEVENTF_LEFTDOWN),
                           MouseInput(at, MOUSEEVENTF_LEFTUP)};
        ASSERT_EQ(SendInput(3, inputs, sizeof(INPUT)), 3u);
        Pump();
    }

    // Moves the mouse pointer onto the middle of a control, as the mouse does.
    void MoveTo(HWND control) {
        INPUT input = MouseInput(Middle(control), 0);
        ASSERT_EQ(SendInput(1, &input, sizeof(INPUT)), 1u);
        Pump(20ms);
    }

    void FocusOn(int id) {
        SetFocus(Ctl(id));
        Pump();
        ASSERT_EQ(GetFocus(), Ctl(id));
    }

    void StoreSetting(const std::wstring& key, const std::wstring& value) {
        fake.profile.values[{settings::kSettingsPath, settings::kSection, key}] = value;
    }
};

std::wstring ExpectedClass(Kind kind) {
    switch (kind) {
    case Kind::SpeedButton:
        return L"TSpeedButton";
    case Kind::Panel:
        return L"TPanel";
    case Kind::Label:
        return L"Static";
    case Kind::Edit:
        return L"Edit";
    default:
        return L"Button";
    }
}

// ---- layout -----------------------------------------------------------------------------------

TEST_F(WindowTest, ControlsMatchTheTable) {
    Start();
    const int dpi = ExpectedDpi();
    ASSERT_EQ(window->Dpi(), dpi);
    auto px = [dpi](int length) { return MulDiv(length, dpi, 96); };

    RECT client;
    GetClientRect(Main(), &client);
    EXPECT_EQ(client.right, px(layout::kClientWidth));
    EXPECT_EQ(client.bottom, px(layout::kClientHeight));
    if (dpi == 144) {
        EXPECT_EQ(client.right, 795);
        EXPECT_EQ(client.bottom, 387);
    }

    for (const layout::Control& c : layout::kControls) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        HWND h = Ctl(c.id);
        ASSERT_TRUE(IsWindow(h));
        EXPECT_EQ(ClassOf(h), ExpectedClass(c.kind));
        EXPECT_EQ(GetDlgCtrlID(h), c.id);
        EXPECT_EQ(TextOf(h), c.caption);
        EXPECT_EQ(GetParent(h), c.parentId ? Ctl(c.parentId) : Main());
        EXPECT_TRUE(IsWindowVisible(h));

        const RECT r = RectInParent(h);
        EXPECT_EQ(r.top, px(c.top));
        EXPECT_EQ(r.bottom - r.top, px(c.height));
        if (c.kind == Kind::CheckBox) {
            // Its right edge as the table says; widened to the left when the caption needs it.
            EXPECT_EQ(r.right, px(c.left + c.width));
            const int needed = TextWidth(h, c.caption) + px(win32::kCheckBoxTextOffset);
            EXPECT_EQ(r.right - r.left, std::max(px(c.width), needed));
        } else {
            // Labels are as wide as their text; the others as the table says.
            EXPECT_EQ(r.left, px(c.left));
            const int width = c.kind == Kind::Label ? TextWidth(h, c.caption) : px(c.width);
            EXPECT_EQ(r.right - r.left, width);
        }

        const LONG style = GetWindowLongW(h, GWL_STYLE);
        const LONG exStyle = GetWindowLongW(h, GWL_EXSTYLE);
        EXPECT_EQ((style & WS_TABSTOP) != 0, c.tabStop);
        switch (c.kind) {
        case Kind::Edit:
            EXPECT_TRUE(style & ES_AUTOHSCROLL);
            EXPECT_TRUE(exStyle & WS_EX_CLIENTEDGE);
            break;
        case Kind::CheckBox:
            EXPECT_EQ(style & BS_TYPEMASK, BS_AUTOCHECKBOX);
            EXPECT_EQ(SendMessageW(h, BM_GETCHECK, 0, 0), BST_UNCHECKED);
            break;
        case Kind::BitBtn:
            EXPECT_EQ(style & BS_TYPEMASK, BS_OWNERDRAW);
            break;
        case Kind::Button:
            EXPECT_TRUE((style & BS_TYPEMASK) == BS_PUSHBUTTON ||
                        (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
            break;
        case Kind::Panel:
            EXPECT_EQ(exStyle & (WS_EX_CLIENTEDGE | WS_EX_CONTROLPARENT),
                      WS_EX_CLIENTEDGE | WS_EX_CONTROLPARENT);
            break;
        default:
            break;
        }

        if (c.kind != Kind::Panel) {
            LOGFONTW font{};
            ASSERT_TRUE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)),
                                   sizeof font, &font));
            EXPECT_STREQ(font.lfFaceName, L"Tahoma");
            EXPECT_EQ(font.lfHeight, -MulDiv(8, dpi, 72));
            EXPECT_EQ(font.lfWeight, c.kind == Kind::SpeedButton ? FW_BOLD : FW_NORMAL);
        }
    }
    // A few places written out rather than read from the table the window is built from, so that a
    // wrong entry there fails too: left, top, right, bottom in the parent's client area.
    struct Place {
        int id;
        std::vector<LONG> at96, at144;
    };
    const Place places[] = {
        {layout::idBitBtn1, {8, 150, 420, 185}, {12, 225, 630, 278}},
        {layout::idPanel3, {8, 191, 420, 229}, {12, 287, 630, 344}},
        {layout::idEdtDestDir, {8, 27, 364, 48}, {12, 41, 546, 73}},
        {layout::idSpeedButton2, {425, 140, 525, 250}, {638, 210, 788, 375}},
    };
    if (dpi == 96 || dpi == 144) {
        for (const Place& p : places) {
            const RECT r = RectInParent(Ctl(p.id));
            EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
                      dpi == 96 ? p.at96 : p.at144)
                << p.id;
        }
    }
    // The hand over the buttons but the save-and-exit one.
    for (const auto& [id, cursor] : {std::pair{layout::idBitBtn1, IDC_HAND},
                                     {layout::idBtnaddDir, IDC_HAND},
                                     {layout::idBtnAddDestino, IDC_HAND},
                                     {layout::idSpeedButton1, IDC_HAND},
                                     {layout::idSpeedButton2, IDC_ARROW}}) {
        SetCursor(nullptr);
        SendMessageW(Ctl(id), WM_SETCURSOR, reinterpret_cast<WPARAM>(Ctl(id)),
                     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, cursor)) << id;
    }
    // No control may answer the dialog keys' commands.
    EXPECT_EQ(GetDlgItem(Main(), IDOK), nullptr);
    EXPECT_EQ(GetDlgItem(Main(), IDCANCEL), nullptr);
}

TEST_F(WindowTest, WindowFrameAndApplicationWindow) {
    Start();
    EXPECT_EQ(ClassOf(Main()), L"TForm7");
    EXPECT_EQ(TextOf(Main()), layout::kCaption);
    const LONG style = GetWindowLongW(Main(), GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    const LONG exStyle = GetWindowLongW(Main(), GWL_EXSTYLE);
    EXPECT_TRUE(exStyle & WS_EX_CONTROLPARENT);
    EXPECT_FALSE(exStyle & WS_EX_APPWINDOW);

    // Centred on the screen.
    RECT frame;
    GetWindowRect(Main(), &frame);
    EXPECT_NEAR((frame.left + frame.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR((frame.top + frame.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);

    // Owned by the application window, which carries the taskbar button and the title.
    ASSERT_EQ(GetWindow(Main(), GW_OWNER), App());
    EXPECT_EQ(ClassOf(App()), L"TApplication");
    EXPECT_EQ(TextOf(App()), L"Backup v1.0");
    EXPECT_EQ(GetWindow(App(), GW_OWNER), nullptr);
    EXPECT_TRUE(IsWindowVisible(App()));
    EXPECT_TRUE(GetWindowLongW(App(), GWL_EXSTYLE) & WS_EX_APPWINDOW);
    RECT appRect;
    GetWindowRect(App(), &appRect);
    EXPECT_EQ(appRect.right - appRect.left, 0);
    EXPECT_EQ(appRect.bottom - appRect.top, 0);

    std::vector<UINT> commands;
    HMENU menu = GetSystemMenu(App(), FALSE);
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        const UINT id = GetMenuItemID(menu, i);
        if (id != 0)
            commands.push_back(id);
    }
    for (UINT wanted : {SC_RESTORE, SC_MINIMIZE, SC_CLOSE})
        EXPECT_NE(std::find(commands.begin(), commands.end(), wanted), commands.end()) << wanted;
    for (UINT unwanted : {SC_MAXIMIZE, SC_SIZE, SC_MOVE})
        EXPECT_EQ(std::find(commands.begin(), commands.end(), unwanted), commands.end())
            << unwanted;

    // Both classes carry the program icon, which comes in 16, 32 and 48 pixels.
    EXPECT_NE(GetClassLongPtrW(Main(), GCLP_HICON), 0);
    EXPECT_NE(GetClassLongPtrW(App(), GCLP_HICON), 0);
    HRSRC group = FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
    ASSERT_NE(group, nullptr);
    const auto* directory = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, group)));
    const WORD count = *reinterpret_cast<const WORD*>(directory + 4);
    std::vector<int> sizes;
    for (WORD i = 0; i < count; ++i)
        sizes.push_back(directory[6 + 14 * i]); // GRPICONDIRENTRY.bWidth
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48}));
}

TEST_F(WindowTest, TheStatusLineFitsItsText) {
    Start();
    HWND label = Ctl(layout::idLabel1);
    const int dpi = window->Dpi();
    for (const std::wstring& text : {backup::kStatusDone, backup::kStatusFailed, std::wstring()}) {
        SCOPED_TRACE(testing::PrintToString(text));
        window->Form().Label1.SetText(text);
        EXPECT_EQ(TextOf(label), text);
        const RECT r = RectInParent(label);
        EXPECT_EQ(r.right - r.left, TextWidth(label, text));
        EXPECT_EQ(r.bottom - r.top, MulDiv(13, dpi, 96));
        EXPECT_EQ(r.left, MulDiv(8, dpi, 96));
        if (!text.empty()) {
            EXPECT_GT(r.right - r.left, 0);
        }
    }
    // Blue text on the cream panel.
    window->Form().Label1.SetText(backup::kStatusDone);
    RedrawWindow(Ctl(layout::idPanel3), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    HDC dc = GetDC(label);
    RECT client;
    GetClientRect(label, &client);
    int blue = 0;
    for (int y = 0; y < client.bottom; ++y) {
        for (int x = 0; x < client.right; ++x)
            blue += GetPixel(dc, x, y) == RGB(0, 0, 255);
    }
    ReleaseDC(label, dc);
    EXPECT_GT(blue, 10);
    HDC panelDc = GetDC(Ctl(layout::idPanel3));
    EXPECT_EQ(GetPixel(panelDc, MulDiv(300, dpi, 96), MulDiv(16, dpi, 96)), RGB(255, 251, 240));
    ReleaseDC(Ctl(layout::idPanel3), panelDc);
}

TEST_F(WindowTest, EditLimits) {
    Start();
    HWND source = Ctl(layout::idEdtAddDir), dest = Ctl(layout::idEdtDestDir);
    for (HWND box : {source, dest}) {
        for (int i = 0; i < 600; ++i)
            SendMessageW(box, WM_CHAR, L'a', 0);
    }
    EXPECT_EQ(GetWindowTextLengthW(source), 580);
    EXPECT_EQ(GetWindowTextLengthW(dest), 600);
    // Text set by the program is not cut.
    window->Form().edtAddDir.SetText(std::wstring(700, L'b'));
    EXPECT_EQ(window->Form().edtAddDir.Text(), std::wstring(700, L'b'));
}

// The hint windows of this thread, shown or not.
std::vector<HWND> HintWindows() {
    std::vector<HWND> hints;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM found) {
            if (ClassOf(hwnd) == ui::kHintClass)
                reinterpret_cast<std::vector<HWND>*>(found)->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&hints));
    return hints;
}

// True while the system watches for the pointer to leave the window (TrackMouseEvent).
bool PointerWatchedOn(HWND window) {
    TRACKMOUSEEVENT query{sizeof query, TME_QUERY, nullptr, 0};
    return TrackMouseEvent(&query) && query.hwndTrack == window && (query.dwFlags & TME_LEAVE);
}

bool HintShown() {
    const std::vector<HWND> hints = HintWindows();
    return std::any_of(hints.begin(), hints.end(), [](HWND h) { return IsWindowVisible(h); });
}

// The window has one hint, on the source box: it shows once the pointer rests there, under the
// pointer and without taking the activation; it goes when the pointer leaves or the box is
// clicked, and after a click only comes back once the pointer has left and returned.
TEST_F(WindowTest, TheOneHintShowsOnTheSourceBox) {
    // A short hover time (this Windows is the test's own) keeps the waits for no hint short.
    const UINT hover = 100;
    ASSERT_TRUE(SystemParametersInfoW(SPI_SETMOUSEHOVERTIME, hover, nullptr, 0));
    Start();
    const auto noHintFor = 6 * std::chrono::milliseconds(hover);
    HWND source = Ctl(layout::idEdtAddDir), dest = Ctl(layout::idEdtDestDir);

    // No other control shows a hint where the pointer rests on it.
    for (const layout::Control& c : layout::kControls) {
        HWND control = Ctl(c.id);
        if (control == source || WindowFromPoint(Middle(control)) != control)
            continue;
        MoveTo(control);
        EXPECT_FALSE(PumpUntil(HintShown, noHintFor)) << c.name;
    }
    EXPECT_TRUE(HintWindows().empty());

    MoveTo(source);
    ASSERT_TRUE(PumpUntil(HintShown, 5s));
    const std::vector<HWND> hints = HintWindows();
    ASSERT_EQ(hints.size(), 1u);
    HWND hint = hints[0];
    EXPECT_EQ(TextOf(hint), layout::kSourceHint);
    EXPECT_EQ(GetAncestor(hint, GA_PARENT), GetDesktopWindow());
    EXPECT_TRUE(GetWindowLongW(hint, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(GetActiveWindow(), Main());
    RECT shown;
    GetWindowRect(hint, &shown);
    const POINT pointer = Middle(source);
    EXPECT_TRUE(shown.left <= pointer.x + 1 && pointer.x <= shown.right) << shown.left;
    EXPECT_TRUE(pointer.y < shown.top && shown.top < pointer.y + 48) << shown.top;
    EXPECT_GE(shown.right - shown.left, TextWidth(hint, layout::kSourceHint));
    // Painted in the hint colours, once painted: shown comes first, and its WM_PAINT waits for an
    // empty queue (under load the pixel read at once was another colour).
    HDC screen = GetDC(nullptr);
    COLORREF colour = CLR_INVALID;
    const bool painted = PumpUntil([&] {
        colour = GetPixel(screen, shown.right - 3, shown.top + 3);
        return colour == GetSysColor(COLOR_INFOBK);
    });
    EXPECT_TRUE(painted) << std::hex << colour;
    ReleaseDC(nullptr, screen);

    MoveTo(dest);
    EXPECT_TRUE(PumpUntil([] { return !HintShown(); }, 5s));
    EXPECT_FALSE(PumpUntil(HintShown, noHintFor));

    MoveTo(source);
    ASSERT_TRUE(PumpUntil(HintShown, 5s));
    ClickAt(source);
    EXPECT_TRUE(PumpUntil([] { return !HintShown(); }, 5s));
    EXPECT_FALSE(PumpUntil(HintShown, noHintFor));
    MoveTo(dest);
    // Once the system has seen the pointer leave the box (it checks at the hover time).
    EXPECT_TRUE(PumpUntil([source] { return !PointerWatchedOn(source); }, 5s));
    MoveTo(source);
    EXPECT_TRUE(PumpUntil(HintShown, 5s));
    EXPECT_EQ(HintWindows().size(), 1u);
}

TEST_F(WindowTest, SetColorReachesTheBoxBackground) {
    Start();
    HWND box = Ctl(layout::idEdtDestDir);
    auto pixel = [&] {
        RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        RECT client;
        GetClientRect(box, &client);
        HDC dc = GetDC(box);
        const COLORREF color = GetPixel(dc, client.right - 3, client.bottom / 2);
        ReleaseDC(box, dc);
        return color;
    };
    EXPECT_EQ(pixel(), GetSysColor(COLOR_WINDOW));
    EXPECT_TRUE(window->Form().edtDestDir.GetColor().system);
    window->Form().edtDestDir.SetColor(platform::clSkyBlue);
    Pump();
    EXPECT_EQ(pixel(), RGB(166, 202, 240));
    window->Form().edtDestDir.SetColor(platform::clWhite);
    Pump();
    EXPECT_EQ(pixel(), RGB(255, 255, 255));
}

// ---- keyboard and focus -----------------------------------------------------------------------

TEST_F(WindowTest, FocusStartsOnBitBtn1AndTabWalksTheOrder) {
    Start();
    ASSERT_EQ(GetForegroundWindow(), Main());
    EXPECT_EQ(GetFocus(), Ctl(layout::idBitBtn1));
    const std::vector<int> order = {layout::idBitBtn1,    layout::idBtnaddDir,
                                    layout::idEdtAddDir,  layout::idBtnAddDestino,
                                    layout::idEdtDestDir, layout::idCheckBox1};
    auto defaultStyle = [&](int id) {
        return (GetWindowLongW(Ctl(id), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    };
    for (std::size_t i = 0; i < order.size(); ++i) {
        FocusOn(order[i]);
        Press(VK_TAB);
        const int next = order[(i + 1) % order.size()];
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), next) << "Tab from " << i;
        // A focused "..." button looks like the default button; otherwise neither does.
        EXPECT_EQ(defaultStyle(layout::idBtnaddDir), next == layout::idBtnaddDir);
        EXPECT_EQ(defaultStyle(layout::idBtnAddDestino), next == layout::idBtnAddDestino);
        FocusOn(order[i]);
        Press(VK_TAB, {VK_SHIFT});
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), order[(i + order.size() - 1) % order.size()])
            << "Shift+Tab from " << i;
    }
}

TEST_F(WindowTest, EnterPressesTheDefaultButtonAndEscapeNothing) {
    Start();
    struct Case {
        int focus;
        WORD key;
        std::vector<WORD> modifiers;
        std::wstring pressed; // what the press leaves in the log; empty: nothing at all
    };
    const std::vector<Case> cases = {
        {layout::idBitBtn1, VK_RETURN, {}, kBackupRan},
        {layout::idBtnaddDir, VK_RETURN, {}, kPickedSource},
        {layout::idEdtAddDir, VK_RETURN, {}, kBackupRan},
        {layout::idBtnAddDestino, VK_RETURN, {}, kPickedDestination},
        {layout::idEdtDestDir, VK_RETURN, {}, kBackupRan},
        {layout::idCheckBox1, VK_RETURN, {}, kBackupRan},
        {layout::idEdtAddDir, VK_RETURN, {VK_SHIFT}, L""},
        {layout::idEdtDestDir, VK_RETURN, {VK_CONTROL}, L""},
        {layout::idBitBtn1, VK_RETURN, {VK_MENU}, L""},
        {layout::idBtnaddDir, VK_RETURN, {VK_SHIFT}, L""},
        {layout::idBitBtn1, VK_ESCAPE, {}, L""},
        {layout::idBtnAddDestino, VK_ESCAPE, {}, L""},
        {layout::idEdtAddDir, VK_ESCAPE, {}, L""},
        {layout::idCheckBox1, VK_ESCAPE, {}, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("control " + std::to_string(c.focus) + " key " + std::to_string(c.key) +
                     " modifiers " + std::to_string(c.modifiers.size()));
        FocusOn(c.focus);
        fake.log.clear();
        Press(c.key, c.modifiers);
        if (c.pressed.empty())
            EXPECT_EQ(fake.log, fakes::EventLog{});
        else
            EXPECT_EQ(Count(fake.log, c.pressed), 1) << testing::PrintToString(fake.log);
        EXPECT_TRUE(IsWindow(Main()));
        EXPECT_TRUE(reports.empty());
    }
    // Enter put no character into the boxes.
    EXPECT_EQ(GetWindowTextLengthW(Ctl(layout::idEdtAddDir)), 0);
    EXPECT_EQ(GetWindowTextLengthW(Ctl(layout::idEdtDestDir)), 0);
    EXPECT_EQ(SendMessageW(Main(), DM_GETDEFID, 0, 0), MAKELRESULT(layout::idBitBtn1, DC_HASDEFID));
}

TEST_F(WindowTest, SpeedButtonsNeverTakeTheFocus) {
    Start();
    FocusOn(layout::idEdtDestDir);
    ClickAt(Ctl(layout::idSpeedButton1));
    EXPECT_EQ(Count(fake.log, kNoDestinationShown), 1);
    EXPECT_EQ(GetFocus(), Ctl(layout::idEdtDestDir));

    SendMessageW(Ctl(layout::idSpeedButton1), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(Count(fake.log, kNoDestinationShown), 2);
    EXPECT_EQ(GetFocus(), Ctl(layout::idEdtDestDir));

    // Even when the focus is put on one, it goes back.
    SetFocus(Ctl(layout::idSpeedButton2));
    Pump();
    EXPECT_EQ(GetFocus(), Ctl(layout::idEdtDestDir));

    // A click on the save-and-exit button closes the window (the settings are saved).
    ClickAt(Ctl(layout::idSpeedButton2));
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(Ctl(layout::idSpeedButton1)); }));
    EXPECT_TRUE(quit);
    EXPECT_EQ(fake.profile.writes,
              (std::vector<std::wstring>{settings::kKeyDestino, settings::kKeyOrigem,
                                         settings::kKeyAuto}));
}

// ---- activation, minimising -------------------------------------------------------------------

// A second top-level window of the test, to switch to and back.
HWND OtherWindow() {
    HWND other = CreateWindowExW(0, L"Static", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    return other;
}

TEST_F(WindowTest, ActivationRunsTheStartupBackupOnce) {
    StoreSetting(settings::kKeyAuto, settings::kYes);
    Start();
    EXPECT_EQ(SendMessageW(Ctl(layout::idCheckBox1), BM_GETCHECK, 0, 0), BST_CHECKED);
    // Painted, then the wait, then the backup, then the thanks on the status line.
    EXPECT_EQ(fake.log, (fakes::EventLog{L"sleep 1000", kBackupRan}));
    EXPECT_EQ(TextOf(Ctl(layout::idLabel1)), texts::kThanks);

    FocusOn(layout::idEdtDestDir);
    HWND other = OtherWindow();
    SetForegroundWindow(other);
    Pump();
    ASSERT_EQ(GetForegroundWindow(), other);
    SetForegroundWindow(Main());
    Pump();
    EXPECT_EQ(GetFocus(), Ctl(layout::idEdtDestDir)); // back where it was
    DestroyWindow(other);

    // Minimised from the taskbar button: the window goes; restored: it comes back with its focus.
    SendMessageW(App(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    Pump();
    EXPECT_TRUE(IsIconic(App()));
    EXPECT_FALSE(IsWindowVisible(Main()));
    SendMessageW(App(), WM_SYSCOMMAND, SC_RESTORE, 0);
    Pump();
    EXPECT_FALSE(IsIconic(App()));
    EXPECT_TRUE(IsWindowVisible(Main()));
    EXPECT_EQ(GetFocus(), Ctl(layout::idEdtDestDir));

    EXPECT_EQ(Count(fake.log, L"sleep 1000"), 1);
}

TEST_F(WindowTest, StartedMinimisedTheActivationWaitsForTheRestore) {
    StoreSetting(settings::kKeyAuto, settings::kYes);
    Start(SW_SHOWMINNOACTIVE);
    EXPECT_TRUE(IsIconic(App()));
    EXPECT_TRUE(IsWindowVisible(App()));
    EXPECT_FALSE(IsWindowVisible(Main()));
    EXPECT_EQ(Count(fake.log, L"sleep 1000"), 0);

    SendMessageW(App(), WM_SYSCOMMAND, SC_RESTORE, 0);
    Pump();
    EXPECT_TRUE(IsWindowVisible(Main()));
    EXPECT_EQ(GetFocus(), Ctl(layout::idBitBtn1));
    EXPECT_EQ(Count(fake.log, L"sleep 1000"), 1);
}

TEST_F(WindowTest, StartedMaximised) {
    StoreSetting(settings::kKeyAuto, settings::kYes);
    Start(SW_SHOWMAXIMIZED);
    EXPECT_TRUE(IsZoomed(Main()));
    EXPECT_EQ(GetFocus(), Ctl(layout::idBitBtn1));
    EXPECT_EQ(Count(fake.log, L"sleep 1000"), 1);
}

// ---- closing and errors -----------------------------------------------------------------------

TEST_F(WindowTest, AFailedSaveKeepsTheWindowOpenOnEveryRoadOut) {
    Start();
    fake.profile.failingFiles.insert(settings::kSettingsPath);
    window->Form().edtDestDir.SetText(L"C:\\Backup");
    const std::wstring error = L"Unable to write to " + settings::kSettingsPath;

    // The close box, the save-and-exit button, the taskbar button's Close.
    PostMessageW(Main(), WM_SYSCOMMAND, SC_CLOSE, 0);
    Pump();
    SendMessageW(Ctl(layout::idSpeedButton2), BM_CLICK, 0, 0);
    Pump();
    PostMessageW(App(), WM_SYSCOMMAND, SC_CLOSE, 0);
    Pump();
    EXPECT_EQ(reports, (std::vector<std::wstring>{error, error, error}));
    ASSERT_TRUE(IsWindow(Main()));
    EXPECT_TRUE(IsWindowVisible(Main()));
    EXPECT_EQ(TextOf(Ctl(layout::idEdtDestDir)), L"C:\\Backup");
    EXPECT_FALSE(quit);

    fake.profile.failingFiles.clear();
    PostMessageW(App(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(PumpUntil([&] { return quit; }));
    EXPECT_FALSE(IsWindow(Ctl(layout::idBitBtn1)));
    EXPECT_EQ(fake.profile.values.at(
                  {settings::kSettingsPath, settings::kSection, settings::kKeyDestino}),
              L"C:\\Backup");
    EXPECT_EQ(reports.size(), 3u);
}

// Message dialogs that fail the way a handler's platform call might.
class FailingDialogs : public platform::Dialogs {
public:
    std::function<void()> fail;
    void ShowMessage(platform::DialogKind, const std::wstring&) override { fail(); }
};

TEST_F(WindowTest, WhatAHandlerThrowsGoesToTheErrorReport) {
    FailingDialogs dialogs;
    platform::Services services{fake.files,  fake.shell,  dialogs,
                                fake.picker, fake.waiter, fake.profile};
    StartWith(services);
    HWND showFiles = Ctl(layout::idSpeedButton1);

    dialogs.fail = [] { throw std::runtime_error("dialog failed"); };
    SendMessageW(showFiles, BM_CLICK, 0, 0);
    dialogs.fail = [] { throw platform::Error(L"Access is denied. (5)"); };
    PostMessageW(showFiles, BM_CLICK, 0, 0);
    Pump();
    dialogs.fail = [] { throw 42; };
    FocusOn(layout::idEdtAddDir);
    Press(VK_RETURN); // the backup's warning fails too
    EXPECT_EQ(reports,
              (std::vector<std::wstring>{L"dialog failed", L"Access is denied. (5)", L""}));
    EXPECT_TRUE(IsWindowVisible(Main()));

    // The program goes on: the next click runs normally.
    dialogs.fail = [] {};
    fake.log.clear();
    SendMessageW(Ctl(layout::idBtnaddDir), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(Count(fake.log, kPickedSource), 1);
}

// ---- keyboard access to the picture buttons, high contrast ------------------------------------

// The system menu's items, in order: their command ids (0 for a separator) and texts.
std::vector<std::pair<UINT, std::wstring>> MenuItems(HMENU menu) {
    std::vector<std::pair<UINT, std::wstring>> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[128] = L"";
        GetMenuStringW(menu, i, text, 128, MF_BYPOSITION);
        items.emplace_back(GetMenuItemID(menu, i), text);
    }
    return items;
}

TEST_F(WindowTest, TheSystemMenuPressesThePictureButtons) {
    Start();
    // Right above Close (Wine puts its "About Wine" below).
    auto items = MenuItems(GetSystemMenu(Main(), FALSE));
    const auto close = std::find_if(items.begin(), items.end(),
                                    [](const auto& item) { return item.first == SC_CLOSE; });
    ASSERT_GE(close - items.begin(), 3);
    EXPECT_EQ(std::vector(close - 3, close),
              (std::vector<std::pair<UINT, std::wstring>>{
                  {ui::Form7Window::kShowFilesCommand, L"&Exibir Arquivos"},
                  {ui::Form7Window::kSaveAndExitCommand, L"&Salvar Configura\u00e7\u00f5es e Sair"},
                  {0, L""}}));

    // From the keyboard, as a user does: Alt+Space, then E. The focus stays where it was.
    FocusOn(layout::idEdtDestDir);
    fake.log.clear();
    std::vector<INPUT> keys;
    for (auto [key, up] : std::vector<std::pair<WORD, bool>>{{VK_MENU, false},
                                                             {VK_SPACE, false},
                                                             {VK_SPACE, true},
                                                             {VK_MENU, true},
                                                             {'E', false},
                                                             {'E', true}})
        keys.push_back(KeyInput(key, up));
    ASSERT_EQ(SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT)), keys.size());
    EXPECT_TRUE(PumpUntil([&] { return Count(fake.log, kNoDestinationShown) == 1; }))
        << testing::PrintToString(fake.log);
    EXPECT_EQ(GetFocus(), Ctl(layout::idEdtDestDir));
    EXPECT_TRUE(IsWindow(Main()));

    // The other closes the window as a click does, the settings saved.
    PostMessageW(Main(), WM_SYSCOMMAND, ui::Form7Window::kSaveAndExitCommand, 0);
    EXPECT_TRUE(PumpUntil([&] { return quit; }));
    EXPECT_EQ(fake.profile.writes,
              (std::vector<std::wstring>{settings::kKeyDestino, settings::kKeyOrigem,
                                         settings::kKeyAuto}));
}

// The screen's pixels over a window (from a share of its height down), as a screenshot has them:
// copied from the screen in one piece.
std::vector<COLORREF> ScreenPixels(HWND window, double fromHeight = 0) {
    RECT r;
    GetWindowRect(window, &r);
    const int top = static_cast<int>((r.bottom - r.top) * fromHeight);
    const int width = r.right - r.left, height = r.bottom - r.top - top;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, r.left, r.top + top, SRCCOPY);
    GdiFlush();
    std::vector<COLORREF> pixels;
    const auto* bgrx = static_cast<const BYTE*>(bits);
    for (int i = 0; i < width * height; ++i)
        pixels.push_back(RGB(bgrx[4 * i + 2], bgrx[4 * i + 1], bgrx[4 * i]));
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    DeleteObject(bitmap);
    return pixels;
}

int CountOf(const std::vector<COLORREF>& pixels, COLORREF colour) {
    return static_cast<int>(std::count(pixels.begin(), pixels.end(), colour));
}

// Wine cannot switch high contrast on (SPI_SETHIGHCONTRAST fails), so the test answers the
// window's question itself and sets a scheme of its own with SetSysColors.
TEST_F(WindowTest, InHighContrastItDrawsWithTheSystemColours) {
    bool contrast = false;
    highContrast = [&contrast] { return contrast; };
    Start();
    window->Form().Label1.SetText(backup::kStatusDone);
    window->Form().edtAddDir.SetColor(platform::clSkyBlue); // a refused folder
    const int elements[] = {COLOR_BTNFACE, COLOR_BTNTEXT, COLOR_WINDOW, COLOR_WINDOWTEXT,
                            COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT};
    const COLORREF scheme[] = {RGB(0, 0, 0), RGB(255, 255, 0), RGB(16, 16, 16),
                               RGB(255, 255, 255), RGB(0, 160, 0), RGB(0, 0, 0)};
    COLORREF normal[6];
    for (int i = 0; i < 6; ++i)
        normal[i] = GetSysColor(elements[i]);

    const COLORREF navy = RGB(0, 0, 128), blue = RGB(0, 0, 255), cream = RGB(255, 251, 240),
                   skyBlue = RGB(166, 202, 240), magenta = RGB(255, 0, 255);
    struct Look {
        COLORREF caption, status, statusPanel, refusedBox;
    };
    auto expectLook = [&](const Look& look) {
        RedrawWindow(Main(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Pump();
        for (int id : {layout::idSpeedButton1, layout::idSpeedButton2}) {
            const auto button = ScreenPixels(Ctl(id));
            EXPECT_EQ(CountOf(button, magenta), 0) << "the picture's background shows on " << id;
            EXPECT_EQ(button.front(), GetSysColor(COLOR_BTNFACE)) << id;
            // The caption, below the picture.
            const auto caption = ScreenPixels(Ctl(id), 0.6);
            EXPECT_GT(CountOf(caption, look.caption), 20) << id;
            EXPECT_EQ(CountOf(caption, look.caption == navy ? GetSysColor(COLOR_BTNTEXT) : navy), 0)
                << id;
        }
        const auto status = ScreenPixels(Ctl(layout::idLabel1));
        EXPECT_GT(CountOf(status, look.status), 10);
        EXPECT_EQ(CountOf(status, look.status == blue ? GetSysColor(COLOR_WINDOWTEXT) : blue), 0);
        const auto panel = ScreenPixels(Ctl(layout::idPanel3));
        EXPECT_GT(CountOf(panel, look.statusPanel), static_cast<int>(panel.size()) / 2);
        const auto box = ScreenPixels(Ctl(layout::idEdtAddDir));
        EXPECT_GT(CountOf(box, look.refusedBox), static_cast<int>(box.size()) / 2);
        // The folder panels, right of their label.
        RECT panel1;
        GetWindowRect(Ctl(layout::idPanel1), &panel1);
        EXPECT_EQ(wintest::ScreenPixel(POINT{panel1.left + (panel1.right - panel1.left) / 2, panel1.top + 10}),
                  GetSysColor(COLOR_BTNFACE));
    };

    SCOPED_TRACE("the scheme alone changes no fixed colour");
    ASSERT_TRUE(SetSysColors(6, elements, scheme));
    Pump();
    expectLook({navy, blue, cream, skyBlue});
    {
        SCOPED_TRACE("high contrast on");
        contrast = true;
        SendMessageW(Main(), WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
        expectLook({scheme[1], scheme[3], scheme[2], scheme[4]});
        // The refused box's text in the highlight's text colour.
        window->Form().edtAddDir.SetText(L"C:\\Pasta");
        RedrawWindow(Ctl(layout::idEdtAddDir), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        Pump();
        const auto box = ScreenPixels(Ctl(layout::idEdtAddDir));
        EXPECT_GT(CountOf(box, scheme[5]), 10);
        // A white box (a folder being picked) takes the window's colours.
        window->Form().edtAddDir.SetColor(platform::clWhite);
        expectLook({scheme[1], scheme[3], scheme[2], scheme[2]});
        window->Form().edtAddDir.SetColor(platform::clSkyBlue);
    }
    SCOPED_TRACE("high contrast off, the normal scheme back");
    contrast = false;
    ASSERT_TRUE(SetSysColors(6, elements, normal)); // WM_SYSCOLORCHANGE to every window
    Pump();
    expectLook({navy, blue, cream, skyBlue});
}

// ---- at 144 DPI -------------------------------------------------------------------------------

// Sets the user's DPI for the processes started after it, and puts the old value back.
class LogPixels {
public:
    explicit LogPixels(DWORD dpi) {
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                        KEY_READ | KEY_WRITE, nullptr, &key_, nullptr);
        DWORD size = sizeof old_;
        had_ = RegQueryValueExW(key_, L"LogPixels", nullptr, nullptr,
                                reinterpret_cast<BYTE*>(&old_), &size) == ERROR_SUCCESS;
        RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                       sizeof dpi);
    }
    ~LogPixels() {
        if (had_)
            RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&old_),
                           sizeof old_);
        else
            RegDeleteValueW(key_, L"LogPixels");
        RegCloseKey(key_);
    }

private:
    HKEY key_ = nullptr;
    DWORD old_ = 0;
    bool had_ = false;
};

TEST(WindowAt144Dpi, TheLayoutScalesByOneAndAHalf) {
    LogPixels pixels(144);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command =
        L"\"" + std::wstring(self) + L"\" --gtest_filter=WindowTest.ControlsMatchTheTable";
    SetEnvironmentVariableW(L"BACKUP_EXPECT_DPI", L"144");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    const BOOL started = CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &child);
    SetEnvironmentVariableW(L"BACKUP_EXPECT_DPI", nullptr);
    ASSERT_TRUE(started) << GetLastError();
    const DWORD waited = WaitForSingleObject(child.hProcess, 60000);
    if (waited != WAIT_OBJECT_0)
        TerminateProcess(child.hProcess, 2);
    DWORD code = 1;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    EXPECT_EQ(waited, WAIT_OBJECT_0);
    EXPECT_EQ(code, 0u) << "the layout check at 144 DPI failed (its output is above)";
}

} // namespace
