// The report of an exception that a window procedure caught.
#include "ui/WindowBase.h"

#include <exception>

#include "platform/Error.h"

namespace ui {

void ReportCurrentException(const ErrorReport& report) noexcept {
    try {
        try {
            throw;
        } catch (const platform::Error& error) {
            report(error.Message());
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

} // namespace ui
