// A row of equal images from a picture resource, at a DPI, with its magenta background left out.
#include "win32/Picture.h"

#include "win32/Dpi.h"

namespace win32 {

namespace {

constexpr COLORREF kTransparent = RGB(255, 0, 255);

} // namespace

Picture::Picture(HINSTANCE instance, const PictureResource& resource, const std::vector<int>& dpis,
                 int dpi)
    : width_(Scale(resource.size, dpi)), height_(Scale(resource.size, dpi)) {
    const int count = resource.images;
    if (dpis.empty())
        return;
    // The variant drawn for this DPI, else the smallest larger one (or the largest), stretched.
    int chosen = static_cast<int>(dpis.size()) - 1;
    for (int i = 0; i < static_cast<int>(dpis.size()); ++i) {
        if (dpis[i] >= dpi) {
            chosen = i;
            break;
        }
    }
    auto* source = static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCEW(resource.id + chosen),
                                                   IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!source)
        return;
    BITMAP info{};
    GetObjectW(source, sizeof info, &info);
    HBITMAP strip = source;
    const int stripWidth = width_ * count;
    if (info.bmWidth != stripWidth || info.bmHeight != height_) {
        HDC screen = GetDC(nullptr);
        HDC from = CreateCompatibleDC(screen);
        HDC to = CreateCompatibleDC(screen);
        strip = CreateCompatibleBitmap(screen, stripWidth, height_);
        HGDIOBJ oldFrom = SelectObject(from, source);
        HGDIOBJ oldTo = SelectObject(to, strip);
        SetStretchBltMode(to, COLORONCOLOR); // keeps the magenta key exact
        StretchBlt(to, 0, 0, stripWidth, height_, from, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
        DeleteDC(from);
        DeleteDC(to);
        ReleaseDC(nullptr, screen);
        DeleteObject(source);
    }
    // The mask: white where the picture has its magenta background. Then that background black,
    // so that the picture painted over the masked target leaves the target there.
    HDC screen = GetDC(nullptr);
    HDC pictureDc = CreateCompatibleDC(screen);
    HDC maskDc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    mask_.reset(CreateBitmap(stripWidth, height_, 1, 1, nullptr));
    HGDIOBJ oldPicture = SelectObject(pictureDc, strip);
    HGDIOBJ oldMask = SelectObject(maskDc, mask_.get());
    SetBkColor(pictureDc, kTransparent);
    BitBlt(maskDc, 0, 0, stripWidth, height_, pictureDc, 0, 0, SRCCOPY);
    SetBkColor(pictureDc, RGB(0, 0, 0));
    SetTextColor(pictureDc, RGB(255, 255, 255));
    BitBlt(pictureDc, 0, 0, stripWidth, height_, maskDc, 0, 0, SRCAND);
    SelectObject(pictureDc, oldPicture);
    SelectObject(maskDc, oldMask);
    DeleteDC(pictureDc);
    DeleteDC(maskDc);
    image_.reset(strip);
}

void Picture::Draw(HDC dc, int index, int x, int y) const {
    if (!*this)
        return;
    HDC memory = CreateCompatibleDC(dc);
    if (!memory)
        return;
    const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
    const COLORREF oldBack = SetBkColor(dc, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(memory, mask_.get());
    BitBlt(dc, x, y, width_, height_, memory, index * width_, 0, SRCAND);
    SelectObject(memory, image_.get());
    BitBlt(dc, x, y, width_, height_, memory, index * width_, 0, SRCPAINT);
    SelectObject(memory, old);
    DeleteDC(memory);
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBack);
}

} // namespace win32
