// The progress and outcome window, laid out at 96 DPI and scaled to the system's DPI.
#include "ProgressWindow.h"

#include <commctrl.h>

#include <cstdio>
#include <memory>

#include "win32/Accessible.h"

namespace archiver {

namespace {

// Shows a run's progress and its outcome in one Win32 window. createProgressWindow() makes a
// WindowState, which windowProc ties to the window in WM_NCCREATE and handle() uses for later
// messages. A 100 ms timer has refresh() copy the figures from Progress to the controls;
// askCancel() goes the other way and sets the cancel flag there. WM_ARCHIVER_DONE ends this phase:
// showOutcome() turns the window into a report, or the window closes. enableDpiAwareness() has to
// run before the window is created, or the layout may be scaled for the wrong DPI.
const wchar_t* const ClassName = L"BackupArchiverProgress";
constexpr UINT_PTR RefreshTimer = 1, CloseTimer = 2;
constexpr UINT OutcomeShownMs = 5000;
// The 96-DPI layout, in client pixels.
constexpr int Width = 464, Height = 120, ListHeight = 150;

// Returns null when this system's user32.dll lacks the function, so callers must test the result;
// a direct import would keep the program from starting there.
template <typename Function> Function userFunction(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

int systemDpi() {
    using GetForSystem = UINT(WINAPI*)();
    if (auto get = userFunction<GetForSystem>("GetDpiForSystem"))
        return static_cast<int>(get());
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// Reached through GWLP_USERDATA, so it must outlive the window. progress is borrowed; the font is
// owned and deleted in WM_NCDESTROY.
struct WindowState {
    Progress* progress = nullptr;
    int dpi = 96;
    HWND hwnd = nullptr;
    HWND label = nullptr;
    HWND file = nullptr;
    HWND bytes = nullptr;
    HWND bar = nullptr;
    HWND cancel = nullptr;
    HWND summary = nullptr;
    HWND list = nullptr;
    HFONT font = nullptr;
    std::wstring shownFile;
    bool finished = false;

    // MulDiv rounds to the nearest pixel: at 120 DPI a length of 12 becomes 15, and 18 becomes 23
    // (from 22.5).
    int scale(int length) const { return MulDiv(length, dpi, 96); }
};

std::wstring sizeText(uint64_t bytes) {
    wchar_t buffer[64];
    // Units are powers of 1024 and the limits are tested before rounding: 1536 gives "1,5 KB",
    // while 1048575 is still under the MB limit and gives "1024,0 KB".
    if (bytes < 1024 * 1024)
        swprintf(buffer, 64, L"%.1f KB", bytes / 1024.0);
    else if (bytes < 1024ull * 1024 * 1024)
        swprintf(buffer, 64, L"%.1f MB", bytes / (1024.0 * 1024));
    else
        swprintf(buffer, 64, L"%.2f GB", bytes / (1024.0 * 1024 * 1024));
    std::wstring text = buffer;
    for (wchar_t& c : text)
        if (c == L'.')
            c = L','; // the decimal comma of Portuguese
    return text;
}

// Needs s.hwnd to be set, and s.font if the control is to have the window's font. Position and
// size are in 96-DPI units and scaled here.
HWND child(WindowState& s, const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y,
           int w, int h, int id = 0) {
    HWND made = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, s.scale(x), s.scale(y),
                                s.scale(w), s.scale(h), s.hwnd,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                GetModuleHandleW(nullptr), nullptr);
    if (made && s.font)
        SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(s.font), FALSE);
    return made;
}

// The size is that of the client area; the frame and caption are added from the window's current
// style. The top left corner stays where it is.
void setClientSize(WindowState& s, int width, int height) {
    RECT r{0, 0, s.scale(width), s.scale(height)};
    DWORD style = static_cast<DWORD>(GetWindowLongPtrW(s.hwnd, GWL_STYLE));
    AdjustWindowRectEx(&r, style, FALSE, 0);
    SetWindowPos(s.hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void refresh(WindowState& s) {
    Progress& p = *s.progress;
    // The "Cancelando..." text must stay after a cancel, and the report after the end, so a late
    // timer tick may not overwrite them.
    if (p.cancel || s.finished)
        return;
    uint64_t total = p.totalBytes, done = p.bytesDone;
    std::wstring bytes;
    std::wstring file;
    if (p.listing) {
        file = L"Listando os arquivos...";
        bytes = std::to_wstring(p.filesListed.load()) + L" arquivos, " + sizeText(total);
    } else {
        file = p.current();
        bytes = sizeText(done) + L" de " + sizeText(total);
        // In thousandths: 300 of 1200 bytes gives 250. done is capped so that the bar cannot pass
        // 1000, and a total of 0 shows a full bar instead of dividing by zero.
        int permille =
            total ? static_cast<int>(std::min<uint64_t>(done, total) * 1000 / total) : 1000;
        SendMessageW(s.bar, PBM_SETPOS, permille, 0);
    }
    // Setting a text repaints the control, so the name is written only when it differs from the
    // one shown.
    if (file != s.shownFile) {
        SetWindowTextW(s.file, file.c_str());
        s.shownFile = file;
    }
    SetWindowTextW(s.bytes, bytes.c_str());
}

// Serves both the button and the window's close box. During a run it only asks, and the window
// stays until WM_ARCHIVER_DONE arrives; once finished is set, it closes the window.
void askCancel(WindowState& s) {
    if (s.finished) {
        DestroyWindow(s.hwnd);
        return;
    }
    s.progress->cancel = true;
    EnableWindow(s.cancel, FALSE);
    SetWindowTextW(s.bytes, L"Cancelando...");
}

void showOutcome(WindowState& s, const RunResult& r) {
    // KillTimer does not remove a WM_TIMER already in the queue; with finished set, refresh()
    // ignores it.
    s.finished = true;
    KillTimer(s.hwnd, RefreshTimer);
    SetWindowTextW(s.hwnd, r.leftOut.empty() ? L"Backup concluído"
                                             : L"Backup concluído, com arquivos deixados de fora");
    SetWindowTextW(s.label, L"Arquivo de backup criado:");
    SetWindowTextW(s.file, r.archivePath.c_str());
    SendMessageW(s.bar, PBM_SETPOS, 1000, 0);
    ShowWindow(s.bytes, SW_HIDE);
    std::wstring summary = std::to_wstring(r.files) +
                           (r.files == 1 ? L" arquivo, " : L" arquivos, ") + sizeText(r.bytesIn) +
                           L" guardados em " + sizeText(r.bytesOut) + L" - verificado";
    SetWindowTextW(s.cancel, L"Fechar");
    std::wstring list;
    if (!r.excludedFolder.empty())
        list += L"A pasta do próprio backup foi deixada de fora: " + r.excludedFolder + L"\r\n";
    if (!r.earlierArchives.empty())
        list += L"Backups anteriores nesta pasta deixados de fora: " +
                std::to_wstring(r.earlierArchives.size()) + L"\r\n";
    if (!r.leftOut.empty()) {
        list += L"Deixados de fora (não puderam ser lidos):\r\n";
        for (const LeftOut& l : r.leftOut)
            list += L"    " + describe(l, true) + L"\r\n";
    }
    if (!r.changed.empty()) {
        list += L"Alterados durante o backup (guardados como foram lidos):\r\n";
        for (const std::wstring& c : r.changed)
            list += L"    " + c + L"\r\n";
    }
    if (list.empty()) {
        SetTimer(s.hwnd, CloseTimer, OutcomeShownMs, nullptr);
    } else {
        // The list stays until the user has read it and closes the window.
        s.list = child(s, L"EDIT", list.c_str(),
                       WS_BORDER | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                           ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                       12, 120, Width - 24, ListHeight - 12, IdList);
        // The client area grows from 120 to 270 units: the list starts at 120 and is 138 high,
        // which leaves a margin of 12 below it.
        setClientSize(s, Width, Height + ListHeight);
    }
    // Made last: a reader of the window knows by it that the outcome is complete.
    s.summary = child(s, L"STATIC", summary.c_str(), SS_NOPREFIX, 12, 86, 330, 18, IdSummary);
    win32::AnnounceTextChange(s.summary); // a screen reader speaks it without the focus there
}

LRESULT handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* s = reinterpret_cast<WindowState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Some messages, such as WM_GETMINMAXINFO, come before WM_NCCREATE has stored the state, and
    // WM_NCDESTROY clears it again.
    if (!s)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_CREATE: {
        // Tahoma 8 at the window's DPI, as the backup program's own window.
        LOGFONTW font{};
        // A negative height asks for the character height without internal leading: 8 points give
        // -11 at 96 DPI and -16 at 144.
        font.lfHeight = -MulDiv(8, s->dpi, 72);
        font.lfWeight = FW_NORMAL;
        font.lfCharSet = DEFAULT_CHARSET;
        font.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
        wcsncpy(font.lfFaceName, L"Tahoma", LF_FACESIZE - 1);
        s->font = CreateFontIndirectW(&font);
        s->label = child(*s, L"STATIC", L"Adicionando:", 0, 12, 12, 440, 18);
        s->file = child(*s, L"STATIC", L"", SS_PATHELLIPSIS | SS_NOPREFIX, 12, 32, 440, 18);
        s->bar = child(*s, PROGRESS_CLASSW, nullptr, PBS_SMOOTH, 12, 58, 440, 18);
        s->bytes = child(*s, L"STATIC", L"", 0, 12, 86, 330, 18);
        s->cancel = child(*s, L"BUTTON", L"Cancelar", WS_TABSTOP | BS_PUSHBUTTON, 362, 82, 90, 26,
                          IdCancel);
        SendMessageW(s->bar, PBM_SETRANGE32, 0, 1000);
        SetTimer(hwnd, RefreshTimer, 100, nullptr);
        refresh(*s);
        return 0;
    }
    case WM_TIMER:
        if (wParam == CloseTimer)
            DestroyWindow(hwnd);
        else
            refresh(*s);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == IdCancel)
            askCancel(*s);
        return 0;
    case WM_CLOSE:
        askCancel(*s);
        return 0;
    case WM_ARCHIVER_DONE: {
        // The result is only borrowed, so the sender must keep it alive until this message is
        // handled. Null, or an exit code other than these two, closes the window without a report.
        const auto* result = reinterpret_cast<const RunResult*>(lParam);
        if (result && (result->exitCode == ExitOk || result->exitCode == ExitPartial))
            showOutcome(*s, *result);
        else
            DestroyWindow(hwnd);
        return 0;
    }
    case WM_DESTROY:
        KillTimer(hwnd, RefreshTimer);
        KillTimer(hwnd, CloseTimer);
        PostQuitMessage(0);
        return 0;
    // The child windows are gone by now, so no control still uses the font.
    case WM_NCDESTROY:
        if (s->font)
            DeleteObject(s->font);
        s->font = nullptr;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// No exception may cross into the system's code: a failing handler ends that message only.
LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Has to happen before WM_CREATE, whose handler needs the state and its hwnd to make the child
    // controls.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* s = static_cast<WindowState*>(create->lpCreateParams);
        s->hwnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
    }
    try {
        return handle(hwnd, message, wParam, lParam);
    } catch (...) {
        // A -1 from WM_CREATE makes CreateWindowExW fail, so createProgressWindow() returns null
        // instead of a half-built window.
        return message == WM_CREATE ? -1 : 0;
    }
}

} // namespace

void enableDpiAwareness() {
    using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    if (auto set = userFunction<SetContext>("SetProcessDpiAwarenessContext")) {
        // Access denied means the awareness was already set, for example by the manifest, and can
        // no longer change, so the older call is not needed.
        if (set(DPI_AWARENESS_CONTEXT_SYSTEM_AWARE) || GetLastError() == ERROR_ACCESS_DENIED)
            return;
    }
    SetProcessDPIAware();
}

HWND createProgressWindow(HINSTANCE instance, Progress& progress) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = ClassName;
    wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    RegisterClassExW(&wc);

    // One window per process; it lives as long as the process.
    static std::unique_ptr<WindowState> owned;
    owned = std::make_unique<WindowState>();
    WindowState* state = owned.get();
    // progress and dpi must be set before CreateWindowExW, which runs WM_CREATE before it returns:
    // that handler scales the controls and calls refresh().
    state->progress = &progress;
    state->dpi = systemDpi();
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    RECT r{0, 0, state->scale(Width), state->scale(Height)};
    AdjustWindowRectEx(&r, style, FALSE, 0);
    int width = r.right - r.left, height = r.bottom - r.top;
    int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    HWND hwnd = CreateWindowExW(0, ClassName, L"Backup - criando o arquivo", style, x, y, width,
                                height, nullptr, nullptr, instance, state);
    if (!hwnd)
        return nullptr;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    return hwnd;
}

} // namespace archiver
