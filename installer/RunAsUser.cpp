// RunAsUser.exe PROGRAM: has the desktop's shell start PROGRAM. The installer runs elevated, and a
// program it started itself would inherit its administrator rights; the desktop's Explorer runs
// with the rights of the user who is logged on, so what it starts does too. The installer's
// finish page opens Backup through this.
// Exit code: 0 when the shell took the request, 1 when there is no desktop shell to ask or it
// refused, 2 on a wrong command line. Nothing is started in any other way.
#include <windows.h>

#include <exdisp.h>
#include <servprov.h>
#include <shellapi.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include <cstdio>

#include "win32/Handles.h"

namespace {

// An owned COM interface pointer.
template <typename T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() {
        if (pointer_)
            pointer_->Release();
    }
    T* operator->() const { return pointer_; }
    T** Out() { return &pointer_; }
    void** OutVoid() { return reinterpret_cast<void**>(&pointer_); }

private:
    T* pointer_ = nullptr;
};

// An owned BSTR.
class Bstr {
public:
    explicit Bstr(const wchar_t* text) : text_(SysAllocString(text)) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(text_); }
    BSTR Get() const { return text_; }

private:
    BSTR text_;
};

// The desktop's Explorer window, then its view, the view's automation object and the shell's
// automation object that belongs to it: its ShellExecute runs inside Explorer.
HRESULT StartThroughDesktopShell(const wchar_t* program) {
    ComPtr<IShellWindows> windows;
    HRESULT hr = CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER,
                                  IID_IShellWindows, windows.OutVoid());
    if (FAILED(hr))
        return hr;
    VARIANT desktop;
    VariantInit(&desktop);
    desktop.vt = VT_I4;
    desktop.lVal = CSIDL_DESKTOP;
    VARIANT none;
    VariantInit(&none);
    long window = 0;
    ComPtr<IDispatch> desktopDispatch;
    hr = windows->FindWindowSW(&desktop, &none, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH,
                               desktopDispatch.Out());
    if (hr != S_OK) // S_FALSE: no desktop window, as when another shell than Explorer runs
        return FAILED(hr) ? hr : E_FAIL;

    ComPtr<IServiceProvider> services;
    if (FAILED(hr = desktopDispatch->QueryInterface(IID_IServiceProvider, services.OutVoid())))
        return hr;
    ComPtr<IShellBrowser> browser;
    if (FAILED(hr = services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser,
                                           browser.OutVoid())))
        return hr;
    ComPtr<IShellView> view;
    if (FAILED(hr = browser->QueryActiveShellView(view.Out())))
        return hr;
    ComPtr<IDispatch> background;
    if (FAILED(hr = view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.OutVoid())))
        return hr;
    ComPtr<IShellFolderViewDual> folderView;
    if (FAILED(hr = background->QueryInterface(IID_IShellFolderViewDual, folderView.OutVoid())))
        return hr;
    ComPtr<IDispatch> application;
    if (FAILED(hr = folderView->get_Application(application.Out())))
        return hr;
    ComPtr<IShellDispatch2> shell;
    if (FAILED(hr = application->QueryInterface(IID_IShellDispatch2, shell.OutVoid())))
        return hr;

    const Bstr file(program);
    VARIANT empty;
    VariantInit(&empty);
    VARIANT show;
    VariantInit(&show);
    show.vt = VT_I4;
    show.lVal = SW_SHOWNORMAL;
    return shell->ShellExecute(file.Get(), empty, empty, empty, show);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count != 2 || !*arguments[1]) {
        std::fputs("usage: RunAsUser.exe PROGRAM\n", stderr);
        LocalFree(arguments);
        return 2;
    }
    HRESULT hr;
    {
        const win32::ComScope com;
        hr = StartThroughDesktopShell(arguments[1]);
    }
    LocalFree(arguments);
    if (FAILED(hr)) {
        std::fprintf(stderr, "RunAsUser: the desktop's shell did not start the program (0x%08lx)\n",
                     static_cast<unsigned long>(hr));
        return 1;
    }
    return 0;
}
