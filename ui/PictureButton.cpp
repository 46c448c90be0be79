// The picture push button's painting.
#include "ui/PictureButton.h"

#include <string>

#include "win32/Dpi.h"
#include "win32/OffscreenDc.h"
#include "win32/TextLayout.h"

namespace ui {

// State and position come from the DRAWITEMSTRUCT, caption and font from the button's own window,
// so nothing is kept between calls. Drawing uses coordinates from 0,0 inside the buffer, and the
// final BitBlt puts rcItem's offset back. Without a buffer the function returns before drawing
// anything.
void DrawPictureButton(const DRAWITEMSTRUCT& item, const win32::Picture& picture, bool isDefault,
                       int dpi) {
    const int width = item.rcItem.right - item.rcItem.left;
    const int height = item.rcItem.bottom - item.rcItem.top;
    win32::OffscreenDc buffer(item.hDC, width, height);
    if (!buffer)
        return;
    HDC dc = buffer.Get();
    RECT frame{0, 0, width, height};
    FillRect(dc, &frame, GetSysColorBrush(COLOR_BTNFACE));

    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    if (isDefault) {
        FrameRect(dc, &frame, GetSysColorBrush(COLOR_WINDOWFRAME));
        // The edge drawn next must sit inside the default frame: 0,0,100,30 becomes 1,1,99,29.
        InflateRect(&frame, -1, -1);
    }
    if (pressed && isDefault)
        FrameRect(dc, &frame, GetSysColorBrush(COLOR_BTNSHADOW));
    else
        DrawFrameControl(dc, &frame, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));

    const std::wstring caption = win32::WindowText(item.hwndItem);
    HGDIOBJ oldFont =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
    SIZE text{};
    GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
    const int spacing = picture ? win32::Scale(4, dpi) : 0;
    const int shift = pressed ? 1 : 0;
    // Picture, gap and caption are centred as one block, an odd remainder rounding up: width 100,
    // picture 16, gap 4 and text 39 give (100 - 59 + 1) / 2 = 21, or 22 when pressed.
    const int left = (width - (picture.Width() + spacing + text.cx) + 1) / 2 + shift;
    picture.Draw(dc, disabled ? 1 : 0, left, (height - picture.Height() + 1) / 2 + shift);

    const int textLeft = left + picture.Width() + spacing;
    const int textTop = (height - text.cy + 1) / 2 + shift;
    SetBkMode(dc, TRANSPARENT);
    if (disabled) {
        // The highlight copy goes first, one pixel right and down, so that the shadow-coloured
        // text lands on top and looks engraved.
        SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        TextOutW(dc, textLeft + 1, textTop + 1, caption.c_str(), static_cast<int>(caption.size()));
        SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
    } else {
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    }
    TextOutW(dc, textLeft, textTop, caption.c_str(), static_cast<int>(caption.size()));
    SelectObject(dc, oldFont);

    if (item.itemState & ODS_FOCUS) {
        // Starts from the full size, as frame may have shrunk.
        RECT focus{0, 0, width, height};
        InflateRect(&focus, -4, -4);
        DrawFocusRect(dc, &focus);
    }
    BitBlt(item.hDC, item.rcItem.left, item.rcItem.top, width, height, dc, 0, 0, SRCCOPY);
}

} // namespace ui
