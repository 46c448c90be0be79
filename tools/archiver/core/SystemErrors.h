// The system's error numbers the core tells apart. They are Win32's own (the archiver reports them
// as the system gives them); a fake file system returns the same numbers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace archiver {

using SystemError = std::uint32_t; // 0: no error

namespace errors {
constexpr SystemError FileNotFound = 2;
constexpr SystemError PathNotFound = 3;
constexpr SystemError AccessDenied = 5;
constexpr SystemError NotEnoughMemory = 8;
constexpr SystemError NoMoreFiles = 18;
constexpr SystemError ReadFault = 30;
constexpr SystemError SharingViolation = 32;
constexpr SystemError BadNetPath = 53;
constexpr SystemError FileExists = 80;
constexpr SystemError DiskFull = 112;
constexpr SystemError InvalidName = 123;
constexpr SystemError AlreadyExists = 183;
constexpr SystemError Cancelled = 1223;
} // namespace errors

// The system's text for an error number (on Windows, its message and the number).
using ErrorText = std::function<std::wstring(SystemError)>;

} // namespace archiver
