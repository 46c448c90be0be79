// End to end: Backup.exe read and driven from another process through MSAA, as a screen reader
// or a voice-control tool does (AccessibleObjectFromWindow, the object's role, name, state and
// default action; SetWinEventHook for what it signals). Under Wine the system's own objects call
// standard buttons "client" and have no default actions (Windows' proxies say "push button",
// "press"): these tests hold only what the program itself answers.
#include <oleacc.h>

#include "BackupSession.h"
#include "backup/Backup.h"

namespace e2e {
namespace {

using namespace layout;

// One reference to an accessible object of another process.
class Object {
public:
    explicit Object(HWND window) {
        AccessibleObjectFromWindow(window, OBJID_CLIENT, IID_IAccessible,
                                   reinterpret_cast<void**>(&object_));
    }
    ~Object() {
        if (object_)
            object_->Release();
    }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    explicit operator bool() const { return object_ != nullptr; }

    long Role() const {
        VARIANT role{};
        return SUCCEEDED(object_->get_accRole(Self(), &role)) && role.vt == VT_I4 ? role.lVal : 0;
    }
    long State() const {
        VARIANT state{};
        return SUCCEEDED(object_->get_accState(Self(), &state)) && state.vt == VT_I4 ? state.lVal
                                                                                     : -1;
    }
    std::wstring Name() const { return Text(&IAccessible::get_accName); }
    std::wstring DefaultAction() const { return Text(&IAccessible::get_accDefaultAction); }
    HRESULT DoDefaultAction() const { return object_->accDoDefaultAction(Self()); }
    RECT Location() const {
        long left = 0, top = 0, width = 0, height = 0;
        object_->accLocation(&left, &top, &width, &height, Self());
        return RECT{left, top, left + width, top + height};
    }

private:
    static VARIANT Self() {
        VARIANT self{};
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        return self;
    }
    std::wstring Text(HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*)) const {
        BSTR text = nullptr;
        if (FAILED((object_->*get)(Self(), &text)) || !text)
            return L"(none)";
        std::wstring copy(text, SysStringLen(text));
        SysFreeString(text);
        return copy;
    }

    IAccessible* object_ = nullptr;
};

// What Backup.exe signals, caught the way a screen reader listens: out of context, on this
// thread's messages (WaitUntil pumps them).
struct Event {
    DWORD event;
    HWND window;
    LONG object;
    LONG child;
};
std::vector<Event> events;

void CALLBACK Record(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD,
                     DWORD) {
    events.push_back(Event{event, window, object, child});
}

class Accessibility : public BackupSession {
protected:
    void SetUp() override {
        BackupSession::SetUp();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        MakeFolder(kSettingsFolder);
        MakeFolder(L"C:\\Dados");
        MakeFolder(L"C:\\My Backups");
    }
    void TearDown() override {
        BackupSession::TearDown();
        CoUninitialize();
    }
    // The events of one kind on one window's client object, as they came so far.
    static int Count(DWORD event, HWND window) {
        int count = 0;
        for (const Event& e : events)
            count += e.event == event && e.window == window && e.object == OBJID_CLIENT &&
                     e.child == CHILDID_SELF;
        return count;
    }
};

constexpr DWORD kLiveRegionChanged = 0x8019; // EVENT_OBJECT_LIVEREGIONCHANGED

TEST_F(Accessibility, ThePictureButtonsArePushButtonsThatAToolCanPress) {
    Launch();
    struct Case {
        int id;
        std::wstring name;
    };
    for (const Case& c : {Case{idSpeedButton1, L"Exibir Arquivos"},
                          Case{idSpeedButton2, L"Salvar Configura\u00e7\u00f5es e Sair"}}) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        HWND button = Control(c.id);
        Object object(button);
        ASSERT_TRUE(object) << "no accessible object";
        EXPECT_EQ(object.Role(), ROLE_SYSTEM_PUSHBUTTON);
        EXPECT_EQ(object.Name(), c.name);
        EXPECT_EQ(object.DefaultAction(), L"Pressionar");
        // They never take the focus, so a tool must not offer to move it there.
        EXPECT_EQ(object.State() & (STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_UNAVAILABLE), 0);
        RECT shown;
        GetWindowRect(button, &shown);
        const RECT at = object.Location();
        EXPECT_TRUE(EqualRect(&at, &shown))
            << at.left << "," << at.top << " " << at.right << "," << at.bottom;
    }

    // "Exibir Arquivos" pressed by a tool does what a click does: with no destination, the
    // warning. The box does not hold the tool: the press has returned while the box it opened is
    // still there (only this test closes it; a press that waited for it would never return).
    Object showFiles(Control(idSpeedButton1));
    EXPECT_EQ(showFiles.DoDefaultAction(), S_OK);
    const auto warning = WaitMessageDialog(backup_->Id(), Ms(10000));
    ASSERT_TRUE(warning) << "no warning";
    EXPECT_EQ(warning->caption, L"Warning");
    EXPECT_EQ(warning->text, L"N\u00e3o existe diret\u00f3rio de Destino Configurado");
    // While the box disables the window the buttons are unavailable, and cannot be pressed.
    Object saveAndExit(Control(idSpeedButton2));
    EXPECT_TRUE(showFiles.State() & STATE_SYSTEM_UNAVAILABLE);
    EXPECT_TRUE(saveAndExit.State() & STATE_SYSTEM_UNAVAILABLE);
    EXPECT_TRUE(FAILED(saveAndExit.DoDefaultAction()));
    ASSERT_TRUE(PressAndWaitGone(warning->window, IDOK, Ms(5000)));
    EXPECT_FALSE(WaitMessageDialog(backup_->Id(), Ms(500))) << "a second warning";
    EXPECT_TRUE(backup_->Running());
    EXPECT_EQ(showFiles.State() & STATE_SYSTEM_UNAVAILABLE, 0);

    // "Salvar Configurações e Sair" closes the window, which writes the settings.
    ASSERT_TRUE(SetText(Control(idEdtDestDir), L"C:\\My Backups"));
    EXPECT_EQ(saveAndExit.DoDefaultAction(), S_OK);
    ASSERT_TRUE(backup_->WaitForExit(Ms(10000))) << "the program did not end";
    EXPECT_EQ(ReadSetting(L"Destino"), L"C:\\My Backups");
    EXPECT_EQ(ReadSetting(L"AutoExecutar"), L"N\u00e3o");
}

TEST_F(Accessibility, EachControlIsNamedByWhatItDoes) {
    Launch();
    struct Case {
        int id;
        long role; // 0: the system's own (Wine's says "client" where Windows says more)
        std::wstring name;
    };
    const Case cases[] = {
        {idBtnaddDir, 0, L"Escolher a pasta de origem"},
        {idBtnAddDestino, 0, L"Escolher a pasta de destino"},
        {idBitBtn1, 0, L"Fazer Backup"},
        {idCheckBox1, 0, L"Executar Backup ao iniciar o programa"},
        {idPanel1, ROLE_SYSTEM_GROUPING, L"Pasta de origem :"},
        {idPanel2, ROLE_SYSTEM_GROUPING, L"Pasta de destino :"},
        {idPanel3, ROLE_SYSTEM_GROUPING, L"(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Object object(Control(c.id));
        ASSERT_TRUE(object);
        EXPECT_EQ(object.Name(), c.name);
        if (c.role) {
            EXPECT_EQ(object.Role(), c.role);
        }
    }
    // The "..." buttons keep their caption on screen, and stay what they are: focusable.
    EXPECT_EQ(TextOf(Control(idBtnaddDir)), L"...");
    EXPECT_TRUE(Object(Control(idBtnaddDir)).State() & STATE_SYSTEM_FOCUSABLE);
    // The boxes are named by the label before them: the system's doing, kept.
    EXPECT_EQ(Object(Control(idEdtAddDir)).Role(), ROLE_SYSTEM_TEXT);
}

// Makes the programs started from now on see this Windows version (Wine's own setting).
void PlayWindows(const wchar_t* version) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine", 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD bytes = static_cast<DWORD>((wcslen(version) + 1) * sizeof(wchar_t));
    EXPECT_EQ(
        RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version), bytes),
        ERROR_SUCCESS);
    RegCloseKey(key);
}

// A name change of the label's client object for each new status; from Windows 8 on, where
// live regions exist, a live-region change too. The same status again is no change.
TEST_F(Accessibility, TheStatusLineSignalsEachChangeOnce) {
    struct Case {
        const wchar_t* windows;
        bool liveRegions;
    };
    for (const Case& c : {Case{L"win7", false}, Case{L"win10", true}}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.windows)));
        PlayWindows(c.windows);
        // Without the archiver of the case before.
        DeleteFileW(L"C:\\Arquivos de programas\\WinRAR\\WinRar.exe");
        RemoveDirectoryW(L"C:\\Arquivos de programas\\WinRAR");
        events.clear();
        Launch();
        HWND status = Control(idLabel1);
        const DWORD pid = backup_->Id();
        HWINEVENTHOOK hooks[] = {
            SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr, Record, pid,
                            0, WINEVENT_OUTOFCONTEXT),
            SetWinEventHook(kLiveRegionChanged, kLiveRegionChanged, nullptr, Record, pid, 0,
                            WINEVENT_OUTOFCONTEXT),
        };
        ASSERT_TRUE(hooks[0] && hooks[1]);
        ASSERT_TRUE(SetText(Control(idEdtAddDir), L"C:\\Dados"));
        ASSERT_TRUE(SetText(Control(idEdtDestDir), L"C:\\My Backups"));
        auto press = [&](const std::wstring& expected, int changes) {
            Press(Control(idBitBtn1));
            if (expected == kStatusFailed)
                ExpectDialogAndOk(L"Information", backup::kNoArchiverInfo);
            ASSERT_TRUE(WaitUntil([&] { return Status() == expected; }, Ms(10000)));
            // The events come a little after the change; then no more.
            WaitUntil([&] { return Count(EVENT_OBJECT_NAMECHANGE, status) >= changes; }, Ms(3000));
            WaitUntil([] { return false; }, Ms(300));
            EXPECT_EQ(Count(EVENT_OBJECT_NAMECHANGE, status), changes)
                << testing::PrintToString(expected);
            EXPECT_EQ(Count(kLiveRegionChanged, status), c.liveRegions ? changes : 0)
                << testing::PrintToString(expected);
        };
        // No archiver: the status says so; the same text again; then an archiver that starts.
        press(kStatusFailed, 1);
        press(kStatusFailed, 1);
        InstallArchiver();
        press(kStatusDone, 2);
        for (HWINEVENTHOOK hook : hooks)
            UnhookWinEvent(hook);
        ASSERT_TRUE(CloseAndWaitExit());
    }
}

} // namespace
} // namespace e2e
