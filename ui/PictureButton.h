// The picture push button (BitBtn): a BS_OWNERDRAW button painted with a picture left of its
// caption.
#pragma once

#include <windows.h>

#include "win32/Picture.h"

namespace ui {

// Paints it into a memory bitmap, then onto the button: the classic raised or pressed frame, the
// default-button frame when asked, the picture (image 0, or 1 when disabled) left of the caption,
// both centred, and the focus rectangle.
void DrawPictureButton(const DRAWITEMSTRUCT& item, const win32::Picture& picture, bool isDefault,
                       int dpi);

} // namespace ui
