// A row of equal images from a picture resource, at a DPI, drawn with their magenta background
// left out: the images with that background made black, and a mask that is white where it was.
#pragma once

#include <windows.h>

#include <vector>

#include "win32/Handles.h"

namespace win32 {

// A picture as the program's resources carry it: drawn once for each DPI of a list, those
// variants numbered from id in the list's order; `images` square images of `size` pixels at
// 96 DPI side by side.
struct PictureResource {
    int id;
    int size;
    int images;
};

class Picture {
public:
    Picture() = default;
    // The variant drawn for the DPI, else the next larger one (or the largest), stretched to size.
    Picture(HINSTANCE instance, const PictureResource& resource, const std::vector<int>& dpis,
            int dpi);

    explicit operator bool() const { return image_ && mask_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void Draw(HDC dc, int index, int x, int y) const;

private:
    UniqueBitmap image_, mask_;
    int width_ = 0, height_ = 0;
};

} // namespace win32
