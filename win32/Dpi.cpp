// DPI awareness and scaling, with the newer calls looked up by name: their types are written here,
// so that this file too is built with Windows 7's declarations only (MinGW declares the awareness
// contexts whatever the version).
#include "win32/Dpi.h"

#include "win32/Lookup.h"

namespace win32 {

namespace {

template <typename Function> Function UserFunction(const char* name) {
    return LookUp<Function>(GetModuleHandleW(L"user32.dll"), name);
}

} // namespace

void EnableDpiAwareness(DpiAwareness awareness) {
    using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    if (auto set = UserFunction<SetContext>("SetProcessDpiAwarenessContext")) {
        if (set(awareness == DpiAwareness::PerMonitor ? DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
                                                      : DPI_AWARENESS_CONTEXT_SYSTEM_AWARE))
            return;
        if (GetLastError() == ERROR_ACCESS_DENIED) // already set, by a manifest or an earlier call
            return;
    }
    SetProcessDPIAware();
}

int SystemDpi() {
    using GetForSystem = UINT(WINAPI*)();
    if (auto get = UserFunction<GetForSystem>("GetDpiForSystem"))
        return static_cast<int>(get());
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kBaseDpi;
}

int WindowDpi(HWND window) {
    using GetForWindow = UINT(WINAPI*)(HWND);
    if (auto get = UserFunction<GetForWindow>("GetDpiForWindow")) {
        if (const UINT dpi = get(window))
            return static_cast<int>(dpi);
    }
    return SystemDpi();
}

SIZE WindowSizeForClient(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, int dpi) {
    RECT rect{0, 0, clientWidth, clientHeight};
    using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    auto adjust = UserFunction<AdjustForDpi>("AdjustWindowRectExForDpi");
    if (!adjust || !adjust(&rect, style, FALSE, exStyle, static_cast<UINT>(dpi)))
        AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

} // namespace win32
