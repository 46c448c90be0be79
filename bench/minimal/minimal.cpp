// The yardstick for Backup's start-up: a Win32 program that opens one empty window of the same
// client size and runs a message loop, nothing more. With BENCH_LOAD_DLLS set (names separated by
// ";") it first loads those DLLs, so that the benchmark can tell the cost of the DLLs Backup.exe
// imports from the cost of Backup's own start-up.
#include <windows.h>

namespace {

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Plain C strings, so that the yardstick carries no C++ library code.
bool LoadRequestedDlls() {
    wchar_t names[1024] = L"";
    if (!GetEnvironmentVariableW(L"BENCH_LOAD_DLLS", names, 1024))
        return true;
    for (wchar_t* name = names; *name;) {
        wchar_t* end = name;
        while (*end && *end != L';')
            ++end;
        const bool last = *end == L'\0';
        *end = L'\0';
        if (*name && !LoadLibraryW(name))
            return false;
        name = last ? end : end + 1;
    }
    return true;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    if (!LoadRequestedDlls())
        return 1;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"BenchMinimal";
    if (!RegisterClassW(&windowClass))
        return 1;

    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    RECT frame{0, 0, 530, 258};
    AdjustWindowRect(&frame, style, FALSE);
    HWND window = CreateWindowExW(0, L"BenchMinimal", L"Minimal", style, CW_USEDEFAULT,
                                  CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                                  nullptr, nullptr, instance, nullptr);
    if (!window)
        return 1;
    ShowWindow(window, showCommand);
    UpdateWindow(window);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
