// The one run-time lookup of a function that not every Windows (or every install) has.
#pragma once

#include <windows.h>

namespace win32 {

// The function `name` of `module` as a pointer of type Function, or null when the module is
// not loaded or does not export it: callers then take the older way.
template <typename Function> Function LookUp(HMODULE module, const char* name) {
    return module
               ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)))
               : nullptr;
}

} // namespace win32
