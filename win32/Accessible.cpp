// MSAA objects over the system's standard ones, text changes signalled, high contrast. The
// accessibility library (oleacc.dll) and the BSTR allocator are looked up at the first request.
#include "win32/Accessible.h"

#include "win32/Lookup.h"

#include <objbase.h>

#include <utility>

namespace win32 {

namespace {

// From Windows 8 on; not in every SDK's headers.
constexpr DWORD kLiveRegionChanged = 0x8019; // EVENT_OBJECT_LIVEREGIONCHANGED

using CreateStdObject = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);
using ResultFromObject = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
using AllocString = BSTR(WINAPI*)(const OLECHAR*);

// The functions of the system's accessibility library, from System32 only (a DLL of that name
// beside the program is never taken), loaded once and kept: objects handed out live in it.
struct Library {
    CreateStdObject createStdObject = nullptr;
    ResultFromObject resultFromObject = nullptr;
    AllocString allocString = nullptr;

    explicit operator bool() const { return createStdObject && resultFromObject && allocString; }
};

HMODULE LoadSystemDll(const wchar_t* name) {
    wchar_t path[MAX_PATH];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return nullptr;
    std::wstring full(path, length);
    full += L'\\';
    full += name;
    return LoadLibraryW(full.c_str());
}

// The program's windows live on one thread, which alone asks for these: no lock, and no guarded
// static (whose thread-safe guard would bring a threads library into the program).
Library library;
bool libraryLooked = false;
bool comJoined = false;

const Library& Accessibility() {
    if (!libraryLooked) {
        libraryLooked = true;
        HMODULE oleacc = LoadSystemDll(L"oleacc.dll");
        HMODULE oleaut = LoadSystemDll(L"oleaut32.dll");
        library.createStdObject = LookUp<CreateStdObject>(oleacc, "CreateStdAccessibleObject");
        library.resultFromObject = LookUp<ResultFromObject>(oleacc, "LresultFromObject");
        library.allocString = LookUp<AllocString>(oleaut, "SysAllocString");
    }
    return library;
}

// Marshalling an object to another process needs COM on the window's thread: joined at the first
// request and kept for the program's life (the folder picker's own scopes then only count up and
// down around it).
bool JoinCom() {
    if (!comJoined)
        comJoined = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    return comJoined;
}

// Windows 8 or later (6.2; the version check needs no manifest for that).
bool HasLiveRegions() {
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof version;
    version.dwMajorVersion = 6;
    version.dwMinorVersion = 2;
    const DWORDLONG condition =
        VerSetConditionMask(VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL),
                            VER_MINORVERSION, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&version, VER_MAJORVERSION | VER_MINORVERSION, condition) != FALSE;
}

bool IsSelf(const VARIANT& child) {
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// Can the user reach the window now: it and its top-level window enabled (a modal dialog
// disables the top-level one only).
bool Usable(HWND window) {
    return IsWindowEnabled(window) && IsWindowEnabled(GetAncestor(window, GA_ROOT));
}

std::wstring TextOf(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0)
        return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

// The traits over the standard object: what they fix is answered here, the rest by the standard
// object. Lives in the window's thread (an apartment object); other processes reach it through
// the proxy that LresultFromObject makes.
class AccessibleObject final : public IAccessible, public IOleWindow {
public:
    AccessibleObject(HWND window, IAccessible* standard, AccessibleTraits traits)
        : window_(window), standard_(standard), traits_(std::move(traits)) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) ||
            iid == __uuidof(IAccessible)) {
            *object = static_cast<IAccessible*>(this);
        } else if (iid == __uuidof(IOleWindow)) {
            *object = static_cast<IOleWindow*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    // IDispatch: tools call the interface directly; none of them needs late binding here.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info)
            *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    // IOleWindow: WindowFromAccessibleObject asks it.
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
        if (!window)
            return E_POINTER;
        *window = window_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IAccessible: what the traits fix.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (!IsSelf(child) || (traits_.name.empty() && !traits_.oneLineName))
            return standard_->get_accName(child, name);
        try { // nothing thrown may reach the caller's COM
            return Text(traits_.name.empty() ? OneLine(TextOf(window_)) : traits_.name, name);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (!IsSelf(child) || traits_.role == 0)
            return standard_->get_accRole(child, role);
        if (!role)
            return E_POINTER;
        role->vt = VT_I4;
        role->lVal = traits_.role;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        const HRESULT result = standard_->get_accState(child, state);
        if (FAILED(result) || !IsSelf(child) || state->vt != VT_I4)
            return result;
        if (!Usable(window_))
            state->lVal |= STATE_SYSTEM_UNAVAILABLE;
        if (!traits_.focusable)
            state->lVal &= ~(STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED);
        return result;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        if (!IsSelf(child) || traits_.defaultAction.empty())
            return standard_->get_accDefaultAction(child, action);
        return Text(traits_.defaultAction, action);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        if (!IsSelf(child) || traits_.defaultAction.empty())
            return standard_->accDoDefaultAction(child);
        if (!Usable(window_) || !IsWindowVisible(window_))
            return E_FAIL;
        return PostMessageW(window_, BM_CLICK, 0, 0) ? S_OK : E_FAIL;
    }

    // IAccessible: the standard object's answers.
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        return standard_->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        return standard_->get_accChildCount(count);
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
        return standard_->get_accChild(child, object);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        return standard_->get_accValue(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
        return standard_->get_accDescription(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        return standard_->get_accHelp(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
        return standard_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* keys) override {
        return standard_->get_accKeyboardShortcut(child, keys);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        return standard_->get_accFocus(focus);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        return standard_->get_accSelection(selection);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
        return standard_->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                          VARIANT child) override {
        return standard_->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
        return standard_->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override {
        return standard_->accHitTest(x, y, child);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
        return standard_->put_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        return standard_->put_accValue(child, value);
    }

private:
    ~AccessibleObject() { standard_->Release(); }

    static HRESULT Text(const std::wstring& text, BSTR* out) {
        if (!out)
            return E_POINTER;
        *out = Accessibility().allocString(text.c_str());
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    LONG references_ = 1;
    HWND window_;
    IAccessible* standard_; // owned: one reference
    AccessibleTraits traits_;
};

} // namespace

LRESULT AnswerGetObject(HWND window, WPARAM wParam, LPARAM lParam, const AccessibleTraits& traits) {
    // The object id arrives as a 32-bit value in a 64-bit lParam.
    if (static_cast<LONG>(static_cast<DWORD>(lParam)) != OBJID_CLIENT)
        return 0;
    const Library& library = Accessibility();
    if (!library || !JoinCom())
        return 0;
    IAccessible* standard = nullptr;
    if (FAILED(library.createStdObject(window, OBJID_CLIENT, __uuidof(IAccessible),
                                       reinterpret_cast<void**>(&standard))) ||
        !standard)
        return 0;
    AccessibleObject* object;
    try {
        object = new AccessibleObject(window, standard, traits);
    } catch (...) {
        standard->Release();
        throw;
    }
    const LRESULT result =
        library.resultFromObject(__uuidof(IAccessible), wParam, static_cast<IAccessible*>(object));
    object->Release(); // the result holds its own reference
    return result > 0 ? result : 0;
}

std::wstring OneLine(const std::wstring& text) {
    std::wstring line;
    bool gap = false;
    for (wchar_t c : text) {
        if (c == L' ' || c == L'\r' || c == L'\n' || c == L'\t') {
            gap = !line.empty();
            continue;
        }
        if (gap)
            line += L' ';
        gap = false;
        line += c;
    }
    return line;
}

void AnnounceTextChange(HWND control) {
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, control, OBJID_CLIENT, CHILDID_SELF);
    if (HasLiveRegions())
        NotifyWinEvent(kLiveRegionChanged, control, OBJID_CLIENT, CHILDID_SELF);
}

bool HighContrastOn() {
    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof contrast;
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
           (contrast.dwFlags & HCF_HIGHCONTRASTON);
}

} // namespace win32
