// A program that imports a function of Windows 10 (GetDpiForWindow): the import check must refuse
// it, and nothing else of it.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return static_cast<int>(GetDpiForWindow(nullptr));
}
