// The message dialog and the error report under Wine, shown on the test's thread and driven from
// a second thread the way a user sees and answers them.
#include <gtest/gtest.h>

#include <atomic>

#include "Driver.h"
#include "backup/Backup.h"
#include "platform/win32/Win32Services.h"

namespace {

// What the driver saw of an open dialog; checked on the test's thread once it has closed.
struct Seen {
    bool found = false;
    std::wstring caption, text;
    std::vector<std::wstring> buttons; // "id:text" of each button
    HICON icon = nullptr;
    RECT window{}, textRect{};
    HWND owner = nullptr, focus = nullptr, okButton = nullptr;
    // Both start as true, the value the tests reject, so a dialog that could not be read does not
    // pass for one that disabled these windows.
    bool ownerEnabled = true, otherEnabled = true;
    LONG defaultId = 0;
    int lineHeight = 0;
    bool closedByKey = false;
};

// Waits for a dialog of this process, reads it, then answers it with a key.
Seen Drive(const wchar_t* caption, WORD key, HWND owner, HWND other) {
    Seen seen;
    HWND dialog = nullptr;
    // The lambda stores the handle while testing it, so dialog is set whenever the wait succeeds.
    // #32770 is the window class of system dialogs.
    seen.found = wintest::WaitUntil(
        [&] { return (dialog = wintest::FindOwnWindow(L"#32770", caption)) != nullptr; });
    if (!seen.found)
        return seen;
    // Let it settle: the focus is placed once the dialog is up.
    wintest::WaitUntil([&] {
        // GetGUIThreadInfo fails unless cbSize is filled in. It is used because GetFocus would
        // report the focus of the calling thread, not of the thread that shows the dialog.
        GUITHREADINFO gui{};
        gui.cbSize = sizeof gui;
        return GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &gui) &&
               gui.hwndFocus != nullptr;
    });
    seen.caption = wintest::WindowText(dialog);
    // The message text sits in the control with id 0xFFFF, the 16-bit form of -1.
    seen.text = wintest::WindowText(GetDlgItem(dialog, 0xFFFF));
    for (HWND child : wintest::Children(dialog)) {
        const std::wstring name = wintest::ClassOf(child);
        if (name == L"Button" && IsWindowVisible(child))
            seen.buttons.push_back(std::to_wstring(GetDlgCtrlID(child)) + L":" +
                                   wintest::WindowText(child));
        // The mask strips the other style bits before the comparison, so the static holding the
        // text is not asked for an icon.
        if (name == L"Static" && (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
            seen.icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
    }
    seen.okButton = GetDlgItem(dialog, IDOK);
    GetWindowRect(dialog, &seen.window);
    HWND textControl = GetDlgItem(dialog, 0xFFFF);
    GetWindowRect(textControl, &seen.textRect);
    // The line height comes from the control's own font, so text height divided by it gives a line
    // count. Without a DC it stays 0, which the two-line test rejects before it divides.
    if (HDC dc = GetDC(textControl)) {
        const HGDIOBJ old =
            SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(textControl, WM_GETFONT, 0, 0)));
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        seen.lineHeight = tm.tmHeight;
        // The previous font goes back before the DC is released.
        SelectObject(dc, old);
        ReleaseDC(textControl, dc);
    }
    seen.owner = GetWindow(dialog, GW_OWNER);
    // These states must be read while the dialog is open, because closing it enables the windows
    // again.
    seen.ownerEnabled = IsWindowEnabled(owner);
    seen.otherEnabled = IsWindowEnabled(other);
    // DM_GETDEFID puts the id in the low word and a flag in the high word, so the result must be
    // cut to compare equal to IDOK.
    seen.defaultId = LOWORD(SendMessageW(dialog, DM_GETDEFID, 0, 0));
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &gui);
    seen.focus = gui.hwndFocus;

    // Keyboard input goes to the foreground window, so the dialog is brought forward before the
    // key is sent.
    SetForegroundWindow(dialog);
    wintest::KeyPress(key);
    seen.closedByKey = wintest::WaitUntil([&] { return !IsWindow(dialog); }, wintest::Ms(5000));
    // The test's thread is blocked until the dialog closes. closedByKey stays false, so the test
    // still fails.
    if (!seen.closedByKey)
        PostMessageW(dialog, WM_CLOSE, 0, 0); // end the test, not the program
    return seen;
}

RECT Screen() {
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

class MessageDialogTest : public testing::Test {
protected:
    // ShowMessage takes no window, so the expected owner has to be the active one beforehand. The
    // third window is disabled first, to show that closing a dialog leaves it that way.
    void SetUp() override {
        ASSERT_TRUE(owner.Activate());
        EnableWindow(disabledBefore.Get(), FALSE);
    }
    // Shows the dialog on this thread while a driver reads it and answers with a key.
    Seen ShowAndAnswer(platform::DialogKind kind, const std::wstring& text, const wchar_t* caption,
                       WORD key) {
        // Declared outside the block: the driver's destructor joins its thread at the closing
        // brace, so the result is complete before it is returned.
        Seen seen;
        {
            const HWND ownerWindow = owner.Get(), otherWindow = other.Get();
            // The driver must start before the dialog is shown, since ShowMessage returns after
            // the dialog has been answered.
            wintest::Driver driver([&] { seen = Drive(caption, key, ownerWindow, otherWindow); });
            win32::Dialogs dialogs;
            dialogs.ShowMessage(kind, text);
        }
        return seen;
    }
    wintest::TopWindow other{L"Outra janela", 600, 100};
    wintest::TopWindow disabledBefore{L"Janela desligada", 600, 500};
    wintest::TopWindow owner{L"M\u00f3dulo Backup"};
};

TEST_F(MessageDialogTest, EachKindIsTheClassicFormOwnedByTheActiveWindowAndClosedByEnterOrEsc) {
    struct Case {
        platform::DialogKind kind;
        const wchar_t* caption;
        const wchar_t* icon;
        std::wstring text;
        WORD key;
    };
    // Both keys are covered: a message box whose one button is OK closes on Esc as well as on
    // Enter.
    const Case cases[] = {
        {platform::DialogKind::Warning, L"Warning", IDI_WARNING, backup::kFoldersWarning,
         VK_RETURN},
        {platform::DialogKind::Error, L"Error", IDI_ERROR, L"Caminho & pasta", VK_ESCAPE},
        {platform::DialogKind::Information, L"Information", IDI_INFORMATION,
         backup::kNoArchiverInfo, VK_RETURN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "caption " << std::wstring(c.caption));
        const Seen seen = ShowAndAnswer(c.kind, c.text, c.caption, c.key);
        ASSERT_TRUE(seen.found) << "no dialog with the caption";
        EXPECT_EQ(seen.text, c.text);
        EXPECT_EQ(seen.buttons, std::vector<std::wstring>{L"1:OK"});
        // LoadIconW returns a shared handle for a system icon, so comparing handles is enough.
        EXPECT_EQ(seen.icon, LoadIconW(nullptr, c.icon));
        EXPECT_EQ(seen.defaultId, IDOK);
        EXPECT_EQ(seen.focus, seen.okButton);
        EXPECT_TRUE(wintest::IsCentredIn(seen.window, Screen()));
        EXPECT_EQ(seen.owner, owner.Get());
        EXPECT_FALSE(seen.ownerEnabled);
        // Owning a dialog disables just the owner; another top-level window has to be disabled
        // separately.
        EXPECT_FALSE(seen.otherEnabled) << "the program's other window stayed usable";
        EXPECT_TRUE(seen.closedByKey);
        EXPECT_TRUE(IsWindowEnabled(owner.Get()));
        EXPECT_TRUE(IsWindowEnabled(other.Get()));
        EXPECT_FALSE(IsWindowEnabled(disabledBefore.Get()))
            << "enabled a window it had not disabled";
    }
}

TEST_F(MessageDialogTest, TheTextBreaksAtALoneReturnAndWrapsAtHalfTheScreen) {
    const Seen twoLines = ShowAndAnswer(platform::DialogKind::Information, backup::kNoArchiverInfo,
                                        L"Information", VK_RETURN);
    ASSERT_TRUE(twoLines.found);
    ASSERT_GT(twoLines.lineHeight, 0);
    // Whole division ignores a few spare pixels: a height of 28 with 13-pixel lines gives 2, while
    // a single line would give 1.
    EXPECT_EQ((twoLines.textRect.bottom - twoLines.textRect.top) / twoLines.lineHeight, 2);

    // 60 copies of 24 characters make 1440, far more than one line can hold in half the screen.
    std::wstring longText;
    for (int i = 0; i < 60; ++i)
        longText += L"Verifique os Diret\u00f3rios ";
    const Seen wrapped =
        ShowAndAnswer(platform::DialogKind::Warning, longText, L"Warning", VK_ESCAPE);
    ASSERT_TRUE(wrapped.found);
    const int width = wrapped.textRect.right - wrapped.textRect.left;
    EXPECT_LE(width, GetSystemMetrics(SM_CXSCREEN) / 2);
    // On a screen 1024 pixels wide the half is 512, so widths from 433 to 512 pass.
    EXPECT_GT(width, GetSystemMetrics(SM_CXSCREEN) / 2 - 80) << "wrapped narrower than needed";
    EXPECT_GE((wrapped.textRect.bottom - wrapped.textRect.top) / wrapped.lineHeight, 3);
    EXPECT_TRUE(wintest::IsCentredIn(wrapped.window, Screen()));
}

TEST_F(MessageDialogTest, TheErrorReportIsTitledWithTheProgramAndEndsWithAFullStop) {
    struct Case {
        std::wstring message, shown;
    };
    // The expected text gains a full stop where the last character sorts above '.': 'i' (0x69)
    // gets one, '.' (0x2E) and ')' (0x29) do not.
    const Case cases[] = {
        {L"Unable to write to C:\\Clientes\\BackupConfig.ini",
         L"Unable to write to C:\\Clientes\\BackupConfig.ini."},
        {L"J\u00e1 terminou.", L"J\u00e1 terminou."},
        {L"Access denied. (5)", L"Access denied. (5)"}, // ')' sorts below '.'
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "message " << c.message);
        Seen seen;
        {
            const HWND ownerWindow = owner.Get(), otherWindow = other.Get();
            // The same arrangement as in ShowAndAnswer, repeated because that helper calls
            // ShowMessage and this report is a separate function with its own caption.
            wintest::Driver driver(
                [&] { seen = Drive(L"Backup v1.0", VK_RETURN, ownerWindow, otherWindow); });
            win32::ShowErrorReport(L"Backup v1.0", c.message);
        }
        ASSERT_TRUE(seen.found);
        EXPECT_EQ(seen.text, c.shown);
        EXPECT_EQ(seen.buttons, std::vector<std::wstring>{L"1:OK"});
        EXPECT_EQ(seen.owner, owner.Get());
        EXPECT_TRUE(seen.closedByKey);
    }
}

TEST(ErrorTextTest, IsTheSystemTextWithoutLineBreakAndWithTheCode) {
    // Wine's wording; Windows says "Access is denied."
    EXPECT_EQ(win32::ErrorText(ERROR_ACCESS_DENIED), L"Access denied. (5)");
    EXPECT_EQ(win32::ErrorText(ERROR_PATH_NOT_FOUND), L"Path not found. (3)");
    // 0x2000FFFF is 536936447 in decimal. Bit 29 marks application-defined codes, so the system
    // has no message for it.
    EXPECT_EQ(win32::ErrorText(0x2000FFFF), L"Unknown error (536936447)"); // no system text
}

} // namespace
