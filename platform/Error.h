// The error a platform operation raises; an uncaught one ends the handler and reaches the error
// report.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class Error : public std::runtime_error {
public:
    explicit Error(std::wstring message)
        : std::runtime_error("platform error"), message_(std::move(message)) {}
    const std::wstring& Message() const { return message_; }

private:
    std::wstring message_;
};

// The text of the application's default error report: the error's text, with a full stop
// appended when the text is not empty and its last character's code is above that of '.'.
std::wstring ErrorReportText(const std::wstring& message);

} // namespace platform
