// How a run ends early: a Failure carries the exit code and the message the user sees.
#pragma once

#include <string>
#include <utility>

namespace archiver {

struct Failure {
    int code;
    std::wstring message;
};

[[noreturn]] inline void fail(int code, std::wstring message) {
    throw Failure{code, std::move(message)};
}

} // namespace archiver
