// End to end: choosing folders with the "..." buttons, and showing the destination folder.
#include "BackupSession.h"

namespace e2e {
namespace {

using namespace layout;

// Drives the running program from outside, through its window, and checks what choosing a folder
// leaves in the source and destination boxes and what idSpeedButton1 does with the destination.
// FolderChoice makes the folders on disk first; its helpers then press a button, find the picker
// among the program's dialogs, select a tree item by name and confirm. The outcome is read back as
// box text, message dialogs, focus and the colour on the screen. Results are polled for with a
// time limit, because the program reacts in its own process. Each test calls Launch itself, once
// its folders exist.
constexpr int kPickerTree = 14145;
constexpr int kPickerInstruction = 14146;

// Both handles stay null until OpenPicker finds a picker, so test `window` before using `tree`.
struct Picker {
    HWND window = nullptr;
    HWND tree = nullptr;
};

class FolderChoice : public BackupSession {
protected:
    void SetUp() override {
        BackupSession::SetUp();
        MakeFolder(kSettingsFolder);
        MakeFolder(L"C:\\Dados");
        // The two Desktop folders differ in the blank: "Pasta" is accepted, "Minha Pasta" is
        // refused.
        MakeFolder(DesktopFolder() + L"\\Pasta");
        MakeFolder(DesktopFolder() + L"\\Minha Pasta");
    }

    // Presses a "..." button and waits for the folder picker with that instruction.
    Picker OpenPicker(int button, const std::wstring& instruction) {
        Press(Control(button));
        Picker picker;
        WaitUntil(
            [&] {
                // #32770 is the class of standard dialogs, message boxes included; only a visible
                // one that holds the tree control counts as the picker.
                for (HWND window : TopWindows(backup_->Id(), L"#32770"))
                    if (IsWindowVisible(window) && GetDlgItem(window, kPickerTree))
                        picker = {window, GetDlgItem(window, kPickerTree)};
                return picker.window != nullptr;
            },
            Ms(10000));
        // ASSERT needs a function returning void, so a missing picker is only recorded here and
        // callers must assert on `window` themselves.
        EXPECT_TRUE(picker.window) << "no folder picker";
        if (picker.window) {
            EXPECT_EQ(TextOf(picker.window), L"Browse for Folder");
            EXPECT_EQ(TextOf(GetDlgItem(picker.window, kPickerInstruction)), instruction);
        }
        return picker;
    }

    // Opens the picker, selects the Desktop folder `name` in its tree and confirms.
    void PickDesktopFolder(int button, const std::wstring& instruction, const std::wstring& name) {
        const Picker picker = OpenPicker(button, instruction);
        // A failed ASSERT leaves only this helper; the calling test goes on to its own checks.
        ASSERT_TRUE(picker.window);
        RemoteTree tree(backup_->Id(), picker.tree);
        HTREEITEM item = nullptr;
        // The lambda keeps the handle it finds, so `item` is ready for Select once the wait
        // succeeds.
        ASSERT_TRUE(WaitUntil([&] { return (item = tree.Find(name)) != nullptr; }, Ms(5000)))
            << "no tree item " << testing::PrintToString(name);
        tree.Select(item);
        // OK takes whatever the tree has selected, so the selection is confirmed before the button
        // is pressed.
        ASSERT_EQ(tree.Selected(), item);
        ASSERT_TRUE(PressAndWaitGone(picker.window, IDOK, Ms(5000)));
    }

    // The colour inside the box, right of any text and caret, as it is on the screen.
    static COLORREF BoxColour(HWND box) {
        RECT client{};
        GetClientRect(box, &client);
        // A client rectangle starts at 0,0, so right and bottom are its width and height: a box of
        // 200 by 20 is sampled at 196,10.
        POINT point{client.right - 4, client.bottom / 2};
        ClientToScreen(box, &point);
        // This reads the screen and not the window, so anything covering the box would give its
        // own colour.
        return ScreenPixel(point);
    }
    static bool WaitColour(HWND box, COLORREF colour) {
        return WaitUntil([&] { return BoxColour(box) == colour; }, Ms(5000));
    }
};

// Gives failure messages a readable colour: RGB(166, 202, 240) becomes "166,202,240".
std::string Rgb(COLORREF c) {
    return std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," +
           std::to_string(GetBValue(c));
}

TEST_F(FolderChoice, CancellingEitherPickerKeepsTheBox) {
    Launch();
    struct Case {
        int button, box;
        const wchar_t* instruction;
        const wchar_t* text;
    };
    // The second text holds a blank, which a picked folder may not have, so checking the old text
    // after a cancel would show up as a dialog.
    const Case cases[] = {
        {idBtnaddDir, idEdtAddDir, L"Selecione a pasta de Origem", L"C:\\Dados"},
        {idBtnAddDestino, idEdtDestDir, L"Selecione a pasta de Destino", L"C:\\My Backups"},
    };
    for (const Case& c : cases) {
        // Adds the button's id to failures inside the loop, which tell the two cases apart.
        SCOPED_TRACE(c.button);
        ASSERT_TRUE(SetText(Control(c.box), c.text));
        const Picker picker = OpenPicker(c.button, c.instruction);
        ASSERT_TRUE(picker.window);
        ASSERT_TRUE(PressAndWaitGone(picker.window, IDCANCEL, Ms(5000)));
        // When the test passes, this wait lasts its full 700 ms, giving a late dialog time to
        // appear.
        EXPECT_FALSE(WaitMessageDialog(backup_->Id(), Ms(700))) << "a dialog after cancelling";
        EXPECT_EQ(TextOf(Control(c.box)), c.text);
    }
}

TEST_F(FolderChoice, APickedFolderFillsEitherBoxWithItsFullPath) {
    Launch();
    const std::wstring pasta = DesktopFolder() + L"\\Pasta";
    PickDesktopFolder(idBtnaddDir, L"Selecione a pasta de Origem", L"Pasta");
    EXPECT_TRUE(WaitUntil([&] { return TextOf(Control(idEdtAddDir)) == pasta; }, Ms(5000)))
        << testing::PrintToString(TextOf(Control(idEdtAddDir)));
    PickDesktopFolder(idBtnAddDestino, L"Selecione a pasta de Destino", L"Pasta");
    EXPECT_TRUE(WaitUntil([&] { return TextOf(Control(idEdtDestDir)) == pasta; }, Ms(5000)))
        << testing::PrintToString(TextOf(Control(idEdtDestDir)));
    EXPECT_FALSE(FindMessageDialog(backup_->Id()));
}

TEST_F(FolderChoice, AFolderWithABlankIsRefusedAndTheBoxTurnsSkyBlue) {
    Launch();
    HWND box = Control(idEdtDestDir);
    // The box starts filled, so finding it empty later proves that the refusal cleared it.
    ASSERT_TRUE(SetText(box, L"C:\\Dados"));
    ASSERT_TRUE(WaitColour(box, RGB(255, 255, 255))) << Rgb(BoxColour(box));

    PickDesktopFolder(idBtnAddDestino, L"Selecione a pasta de Destino", L"Minha Pasta");
    ExpectDialogAndOk(L"Error", L"O caminho at\u00e9 a pasta n\u00e3o pode conter espa\u00e7os");
    EXPECT_TRUE(WaitUntil([&] { return TextOf(box) == L""; }, Ms(5000)));
    // The refusal must also put the focus back in the box, ready for another choice.
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(main_) == box; }, Ms(5000)))
        << "focus on " << ClassOf(FocusOf(main_)) << " id " << GetDlgCtrlID(FocusOf(main_));
    EXPECT_TRUE(WaitColour(box, RGB(166, 202, 240))) << Rgb(BoxColour(box));

    // The next accepted choice gives the box its white back.
    PickDesktopFolder(idBtnAddDestino, L"Selecione a pasta de Destino", L"Pasta");
    EXPECT_TRUE(WaitUntil([&] { return TextOf(box) == DesktopFolder() + L"\\Pasta"; }, Ms(5000)));
    EXPECT_TRUE(WaitColour(box, RGB(255, 255, 255))) << Rgb(BoxColour(box));
}

class ShowFolder : public BackupSession {
protected:
    void SetUp() override {
        BackupSession::SetUp();
        MakeFolder(kSettingsFolder);
    }
};

TEST_F(ShowFolder, WithNoDestinationItWarns) {
    Launch();
    Press(Control(idSpeedButton1));
    ExpectDialogAndOk(L"Warning", L"N\u00e3o existe diret\u00f3rio de Destino Configurado");
    // The search passes 0 and not the program's id, since the window would belong to the file
    // browser.
    EXPECT_TRUE(TopWindows(0, L"ExplorerWClass").empty());
}

TEST_F(ShowFolder, AfterABackupItOpensTheDestinationInTheFileBrowser) {
    MakeFolder(L"C:\\Dados");
    MakeFolder(L"C:\\My Backups");
    InstallArchiver();
    Launch();
    ASSERT_TRUE(SetText(Control(idEdtAddDir), L"C:\\Dados"));
    ASSERT_TRUE(SetText(Control(idEdtDestDir), L"C:\\My Backups"));
    Press(Control(idBitBtn1));
    // The recorded start shows that the backup was launched with this destination before the
    // folder is asked for.
    ASSERT_TRUE(WaitRecords(1, kStartBound));

    Press(Control(idSpeedButton1));
    HWND browser = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] { return (browser = FindTopWindow(0, L"ExplorerWClass", L"My Backups")) != nullptr; },
        Ms(10000)))
        << "no file browser on the destination";
    EXPECT_FALSE(FindMessageDialog(backup_->Id()));

    DWORD browserPid = 0;
    GetWindowThreadProcessId(browser, &browserPid);
    // The process is opened while its window still exists; the id could be gone or reused after
    // the close, but an open handle stays valid.
    auto browserProcess = Process::Open(browserPid);
    PostMessageW(browser, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(browser); }, Ms(10000)));
    if (browserProcess) {
        EXPECT_TRUE(browserProcess->WaitForExit(Ms(10000))) << "the file browser stays";
    }
}

} // namespace
} // namespace e2e
