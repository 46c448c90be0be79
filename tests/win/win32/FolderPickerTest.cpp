// The shell's folder browser under Wine, opened on the test's thread and answered from a second
// thread: its controls and placement, the windows it keeps out of reach, cancel and confirm.
#include <gtest/gtest.h>

#include "Driver.h"

#include <commctrl.h>
#include <shlobj.h>

#include "platform/win32/Win32Services.h"

namespace {

// Opens the folder browser on the test's thread while a second thread operates it, then compares
// what that thread saw with what the picker returned. PickFolder holds the test's thread until the
// dialog closes, so the Driver has to be started before the call. The driver records its findings
// in locals captured by reference. They need no lock, because the expectations read them only
// after the enclosing block has ended and joined the thread. Once it has found the dialog, the
// driver falls back on posting IDCANCEL if the dialog does not close, so that PickFolder can
// return.
constexpr int kTreeId = 14145, kInstructionId = 14146;
const wchar_t* const kInstruction = L"Selecione a pasta de Origem";

// The two enabled flags start as true, the opposite of what the test expects, so they cannot pass
// unless Read has filled them in.
struct Seen {
    bool found = false;
    std::wstring instruction;
    bool hasTree = false, hasVisibleEdit = false, hasNewFolderButton = false;
    HWND owner = nullptr;
    bool applicationEnabled = true, mainEnabled = true;
    RECT window{};
    UINT errorMode = 0;
    bool closed = false;
};

// The browser dialog of this process, with its tree in place.
HWND WaitForBrowser() {
    // Message boxes share the class "#32770", so the tree's control id is what tells the browser
    // apart. Stays null when WaitUntil's default ten seconds run out.
    HWND dialog = nullptr;
    wintest::WaitUntil([&] {
        for (HWND window : wintest::VisibleTopWindows())
            if (wintest::ProcessOf(window) == GetCurrentProcessId() &&
                wintest::ClassOf(window) == L"#32770" && GetDlgItem(window, kTreeId))
                dialog = window;
        return dialog != nullptr;
    });
    return dialog;
}

// Must run while the dialog is open, since the disabled windows and the changed error mode are
// expected only for that time. The error mode belongs to the process, so the driver thread can
// read what the picker's thread set.
Seen Read(HWND dialog, HWND application, HWND main) {
    Seen seen;
    seen.found = true;
    seen.instruction = wintest::WindowText(GetDlgItem(dialog, kInstructionId));
    seen.hasTree = wintest::ClassOf(GetDlgItem(dialog, kTreeId)) == WC_TREEVIEWW;
    for (HWND child : wintest::Children(dialog)) {
        if (!IsWindowVisible(child))
            continue;
        const std::wstring name = wintest::ClassOf(child);
        if (name == L"Edit")
            seen.hasVisibleEdit = true;
        const int id = GetDlgCtrlID(child);
        // Any visible button other than OK and Cancel counts, whatever its caption.
        if (name == L"Button" && id != IDOK && id != IDCANCEL)
            seen.hasNewFolderButton = true;
    }
    seen.owner = GetWindow(dialog, GW_OWNER);
    seen.applicationEnabled = IsWindowEnabled(application);
    seen.mainEnabled = IsWindowEnabled(main);
    GetWindowRect(dialog, &seen.window);
    seen.errorMode = GetErrorMode();
    return seen;
}

// The tree item under the root (the desktop) with the text; the tree fills in as it goes.
HTREEITEM FindDesktopItem(HWND tree, const std::wstring& text) {
    HTREEITEM found = nullptr;
    // Each poll walks again from the root, because children may be added between polls; a missing
    // root just means another try.
    wintest::WaitUntil([&] {
        HTREEITEM root = TreeView_GetRoot(tree);
        for (HTREEITEM item = root ? TreeView_GetChild(tree, root) : nullptr; item;
             item = TreeView_GetNextSibling(tree, item)) {
            wchar_t buffer[MAX_PATH] = L"";
            TVITEMW data{};
            data.mask = TVIF_TEXT;
            data.hItem = item;
            data.pszText = buffer;
            data.cchTextMax = MAX_PATH;
            SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
            if (text == buffer)
                found = item;
        }
        return found != nullptr;
    });
    return found;
}

class FolderPickerTest : public testing::Test {
protected:
    // Sets a known error mode: with 2 set here, the first test wants bit 1 added during the dialog
    // and exactly 2 afterwards.
    void SetUp() override {
        ASSERT_TRUE(main.Activate());
        picker.SetWindows(application.Get(), main.Get());
        SetErrorMode(SEM_NOGPFAULTERRORBOX);
    }
    wintest::TopWindow application{L"Backup v1.0", 50, 50};
    wintest::TopWindow main{L"M\u00f3dulo Backup", 700, 500};
    // Declared after the windows, so it is destroyed before the handles it was given go away.
    win32::FolderPicker picker;
};

TEST_F(FolderPickerTest, ShowsTheInstructionOverTheTreeAndCancelsWithEsc) {
    Seen seen;
    // Both start values are the opposite of a cancelled result, so the checks below prove that
    // PickFolder cleared the path and returned false.
    std::wstring path = L"C:\\antes";
    bool picked = true;
    {
        const HWND app = application.Get(), mainWindow = main.Get();
        wintest::Driver driver([&] {
            HWND dialog = WaitForBrowser();
            if (!dialog)
                return;
            seen = Read(dialog, app, mainWindow);
            // The key goes through the system's input queue to the foreground window, so the
            // dialog must be in front first.
            SetForegroundWindow(dialog);
            wintest::KeyPress(VK_ESCAPE);
            seen.closed = wintest::WaitUntil([&] { return !IsWindow(dialog); }, wintest::Ms(5000));
            if (!seen.closed)
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        picked = picker.PickFolder(kInstruction, path);
    }
    ASSERT_TRUE(seen.found) << "no folder browser";
    EXPECT_EQ(seen.instruction, kInstruction);
    EXPECT_TRUE(seen.hasTree);
    EXPECT_FALSE(seen.hasVisibleEdit);
    EXPECT_FALSE(seen.hasNewFolderButton);
    EXPECT_EQ(seen.owner, application.Get());
    EXPECT_FALSE(seen.applicationEnabled);
    EXPECT_FALSE(seen.mainEnabled);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    // The main window sits off at 700, 500, so a dialog centred on it would not normally pass for
    // one centred in the monitor's work area.
    GetMonitorInfoW(MonitorFromWindow(main.Get(), MONITOR_DEFAULTTONEAREST), &monitor);
    EXPECT_TRUE(wintest::IsCentredIn(seen.window, monitor.rcWork));
    EXPECT_TRUE(seen.errorMode & SEM_FAILCRITICALERRORS);
    EXPECT_TRUE(seen.closed) << "Esc did not cancel";

    EXPECT_FALSE(picked);
    EXPECT_EQ(path, L"");
    EXPECT_TRUE(IsWindowEnabled(application.Get()));
    EXPECT_TRUE(IsWindowEnabled(main.Get()));
    EXPECT_EQ(GetErrorMode(), static_cast<UINT>(SEM_NOGPFAULTERRORBOX));
}

TEST_F(FolderPickerTest, ConfirmsTheFolderChosenInTheTreeWithItsFullPath) {
    wchar_t desktop[MAX_PATH] = L"";
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop), S_OK);
    const std::wstring folder = std::wstring(desktop) + L"\\Pasta";
    // Made before the browser opens, so that the tree can list it; the call fails if the folder
    // already exists.
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));

    bool selected = false, closed = false;
    std::wstring path;
    bool picked = false;
    {
        wintest::Driver driver([&] {
            HWND dialog = WaitForBrowser();
            if (!dialog)
                return;
            HWND tree = GetDlgItem(dialog, kTreeId);
            if (HTREEITEM item = FindDesktopItem(tree, L"Pasta"))
                selected = TreeView_SelectItem(tree, item) != FALSE;
            // Waits for OK to be enabled, as a disabled button ignores the click. If nothing was
            // selected, no click is posted, the wait below runs its five seconds and the cancel
            // ends the dialog.
            if (selected && wintest::WaitUntil(
                                [&] { return IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE; }))
                PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
            closed = wintest::WaitUntil([&] { return !IsWindow(dialog); }, wintest::Ms(5000));
            if (!closed)
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        picked = picker.PickFolder(kInstruction, path);
    }
    EXPECT_TRUE(selected) << "\"Pasta\" not found in the tree";
    EXPECT_TRUE(closed);
    EXPECT_TRUE(picked);
    // The tree item reads only "Pasta", so this shows that the picker returns the full path and
    // not the item's label.
    EXPECT_EQ(path, folder);
}

} // namespace
