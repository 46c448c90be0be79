// How a run ends early: a Failure carries the exit code, the message for stderr (English) and
// the one the user reads in the window (Brazilian Portuguese).
#pragma once

#include <string>
#include <utility>

namespace archiver {

struct Failure {
    int code;
    std::wstring message;
    std::wstring shown;
};

[[noreturn]] inline void fail(int code, std::wstring message, std::wstring shown) {
    throw Failure{code, std::move(message), std::move(shown)};
}

} // namespace archiver
