/*
 * Describes the window font to GDI and hands the caller the owned result, null if creation fails.
 */
#include "win32/Font.h"

#include <cwchar>

namespace win32 {

UniqueFont WindowFont(int dpi, int weight) {
    LOGFONTW font{};
    // Negative asks for character height without internal leading: 8 points at 96 DPI give -11.
    font.lfHeight = -MulDiv(kWindowFontPoints, dpi, 72);
    font.lfWeight = weight;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
    wcsncpy(font.lfFaceName, kWindowFontFace, LF_FACESIZE - 1);
    return UniqueFont(CreateFontIndirectW(&font));
}

} // namespace win32
