// The report of an exception that a window procedure caught.
#include "win32/WindowBase.h"

#include <exception>

namespace win32 {

void ReportCurrentException(const ErrorReport& report) noexcept {
    try {
        try {
            throw;
        } catch (const std::exception& error) {
            const char* what = error.what();
            const int length = MultiByteToWideChar(CP_ACP, 0, what, -1, nullptr, 0);
            std::wstring text(length > 0 ? length - 1 : 0, L'\0');
            if (length > 1)
                MultiByteToWideChar(CP_ACP, 0, what, -1, text.data(), length);
            report(text);
        } catch (...) {
            report(L"");
        }
    } catch (...) {
        // The report itself failed: nothing is left that could show it.
    }
}

} // namespace win32
