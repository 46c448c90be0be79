// Colours as the window's controls use them: a fixed RGB value or the system's window colour.
#pragma once

#include <cstdint>

namespace platform {

struct Color {
    bool system =
        true; // true: the system's window colour (clWindow), which follows the user's scheme
    std::uint8_t r = 0, g = 0, b = 0;

    friend bool operator==(const Color& a, const Color& b) {
        return a.system == b.system && (a.system || (a.r == b.r && a.g == b.g && a.b == b.b));
    }
    friend bool operator!=(const Color& a, const Color& b) { return !(a == b); }
};

constexpr Color Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return Color{false, r, g, b};
}

inline constexpr Color clWindow{};
inline constexpr Color clWhite = Rgb(255, 255, 255);
inline constexpr Color clSkyBlue = Rgb(166, 202, 240);
inline constexpr Color clCream = Rgb(255, 251, 240);
inline constexpr Color clNavy = Rgb(0, 0, 128);
inline constexpr Color clBlue = Rgb(0, 0, 255);

} // namespace platform
