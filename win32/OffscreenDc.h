// A bitmap selected into a memory DC, for painting a control off screen and then in one copy.
#pragma once

#include <windows.h>

namespace win32 {

class OffscreenDc {
public:
    // Compatible with the target DC, width x height pixels.
    OffscreenDc(HDC target, int width, int height)
        : dc_(CreateCompatibleDC(target)), bitmap_(CreateCompatibleBitmap(target, width, height)),
          previous_(SelectObject(dc_, bitmap_)) {}
    ~OffscreenDc() {
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    OffscreenDc(const OffscreenDc&) = delete;
    OffscreenDc& operator=(const OffscreenDc&) = delete;
    HDC Get() const { return dc_; }
    explicit operator bool() const { return dc_ && bitmap_; }

private:
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ previous_;
};

} // namespace win32
