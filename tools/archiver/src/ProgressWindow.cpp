#include "ProgressWindow.h"

#include <commctrl.h>

#include <cstdio>

namespace archiver {

namespace {

const wchar_t* const ClassName = L"BackupArchiverProgress";
constexpr UINT_PTR TimerId = 1;
constexpr int IdCancel = 100;

struct WindowState {
    Progress* progress = nullptr;
    HWND file = nullptr;
    HWND bytes = nullptr;
    HWND bar = nullptr;
    HWND cancel = nullptr;
    HFONT font = nullptr;
    std::wstring shownFile;
};

std::wstring sizeText(uint64_t bytes) {
    wchar_t buffer[64];
    if (bytes < 1024 * 1024)
        swprintf(buffer, 64, L"%.1f KB", bytes / 1024.0);
    else if (bytes < 1024ull * 1024 * 1024)
        swprintf(buffer, 64, L"%.1f MB", bytes / (1024.0 * 1024));
    else
        swprintf(buffer, 64, L"%.2f GB", bytes / (1024.0 * 1024 * 1024));
    return buffer;
}

void refresh(WindowState& s) {
    Progress& p = *s.progress;
    if (p.cancel)
        return;
    uint64_t total = p.totalBytes, done = p.bytesDone;
    std::wstring bytes;
    std::wstring file;
    if (p.listing) {
        file = L"Listing the files to add...";
        bytes = std::to_wstring(p.filesListed.load()) + L" files, " + sizeText(total);
    } else {
        file = p.current();
        bytes = sizeText(done) + L" of " + sizeText(total);
        int permille = total ? static_cast<int>(done * 1000 / total) : 1000;
        SendMessageW(s.bar, PBM_SETPOS, permille, 0);
    }
    if (file != s.shownFile) {
        SetWindowTextW(s.file, file.c_str());
        s.shownFile = file;
    }
    SetWindowTextW(s.bytes, bytes.c_str());
}

void askCancel(WindowState& s) {
    s.progress->cancel = true;
    EnableWindow(s.cancel, FALSE);
    SetWindowTextW(s.bytes, L"Cancelling...");
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* s = reinterpret_cast<WindowState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
    case WM_CREATE: {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        s = static_cast<WindowState*>(create->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
            s->font = CreateFontIndirectW(&metrics.lfMessageFont);
        HINSTANCE instance = create->hInstance;
        HWND label = CreateWindowExW(0, L"STATIC", L"Adding:", WS_CHILD | WS_VISIBLE, 12, 12, 440,
                                     18, hwnd, nullptr, instance, nullptr);
        s->file = CreateWindowExW(0, L"STATIC", L"",
                                  WS_CHILD | WS_VISIBLE | SS_PATHELLIPSIS | SS_NOPREFIX, 12, 32,
                                  440, 18, hwnd, nullptr, instance, nullptr);
        s->bar = CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE | PBS_SMOOTH,
                                 12, 58, 440, 18, hwnd, nullptr, instance, nullptr);
        s->bytes = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 12, 86, 330, 18, hwnd,
                                   nullptr, instance, nullptr);
        s->cancel = CreateWindowExW(
            0, L"BUTTON", L"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 362, 82,
            90, 26, hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IdCancel)), instance,
            nullptr);
        SendMessageW(s->bar, PBM_SETRANGE32, 0, 1000);
        for (HWND child : {label, s->file, s->bar, s->bytes, s->cancel})
            if (s->font)
                SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(s->font), FALSE);
        SetTimer(hwnd, TimerId, 100, nullptr);
        refresh(*s);
        return 0;
    }
    case WM_TIMER:
        refresh(*s);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == IdCancel)
            askCancel(*s);
        return 0;
    case WM_CLOSE:
        askCancel(*s);
        return 0;
    case WM_ARCHIVER_DONE:
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        KillTimer(hwnd, TimerId);
        if (s->font)
            DeleteObject(s->font);
        delete s;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

} // namespace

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

    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    RECT r{0, 0, 464, 120};
    AdjustWindowRectEx(&r, style, FALSE, 0);
    int width = r.right - r.left, height = r.bottom - r.top;
    int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    auto* state = new WindowState;
    state->progress = &progress;
    HWND hwnd = CreateWindowExW(0, ClassName, L"Backup - making the archive", style, x, y, width,
                                height, nullptr, nullptr, instance, state);
    if (!hwnd) {
        delete state;
        return nullptr;
    }
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    return hwnd;
}

} // namespace archiver
