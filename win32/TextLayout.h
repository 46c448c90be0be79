// Texts of windows and their sizes in a font: reading a window's text, sizing labels and check
// boxes to their captions.
#pragma once

#include <windows.h>

#include <string>

namespace win32 {

// A window's text, through WM_GETTEXT.
std::wstring WindowText(HWND window);

// The extent of a text in a font, on the screen.
SIZE TextExtent(HFONT font, const std::wstring& text);

// A label's height: 13 pixels at 96 DPI.
int LabelHeight(int dpi);

// Sizes a label to its text: the text's extent in the label's font wide, LabelHeight high.
void FitToText(HWND label, int dpi);

// Room a check box needs left of its caption (the box and the gap), at 96 DPI.
constexpr int kCheckBoxTextOffset = 20;

// Widens a check box's rectangle to the left, its right edge kept, when its caption does not fit
// in the font: for a box whose right side borders another control. A cut caption cannot be read.
void WidenCheckBoxLeftward(RECT& rect, HFONT font, const std::wstring& caption, int dpi);

} // namespace win32
