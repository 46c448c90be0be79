// The font both programs' windows are drawn with: Tahoma 8, at a DPI.
#pragma once

#include "win32/Handles.h"

#include <windows.h>

namespace win32 {

constexpr const wchar_t* kWindowFontFace = L"Tahoma";
constexpr int kWindowFontPoints = 8;

UniqueFont WindowFont(int dpi, int weight = FW_NORMAL);

} // namespace win32
