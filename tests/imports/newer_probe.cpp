// A program that imports a function of Windows 10 (GetDpiForWindow): the import check must refuse
// it, and nothing else of it. Declared here: the headers, held to Windows 7, do not declare it.
#include <windows.h>

extern "C" __declspec(dllimport) UINT WINAPI GetDpiForWindow(HWND window);

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return static_cast<int>(GetDpiForWindow(nullptr));
}
