// Wording of the application's default error report.
#include "platform/Error.h"

namespace platform {

std::wstring ErrorReportText(const std::wstring& message) {
    if (!message.empty() && message.back() > L'.')
        return message + L'.';
    return message;
}

} // namespace platform
