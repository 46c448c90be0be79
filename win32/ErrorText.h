// A Win32 error code as text, with the code kept in it: "Access is denied. (5)". Both programs
// put the system's errors into words through it.
#pragma once

#include <windows.h>

#include <string>

namespace win32 {

std::wstring ErrorText(DWORD code);

} // namespace win32
