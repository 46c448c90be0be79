/*
 * Converts text between wide strings and UTF-8 and compares or trims names without calling the
 * system. Both conversions go through one code point at a time: ToUtf8 joins surrogate pairs
 * before AppendUtf8 encodes them, and FromUtf8 checks a byte sequence before AppendWide splits it
 * again where wchar_t has 16 bits. Bad input never stops a conversion; it leaves U+FFFD in the
 * output and reading goes on behind it.
 */
#include "core/Text.h"

#include <cstdint>

namespace archiver {

namespace {

constexpr char32_t Replacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // Six bits go into each following byte: U+00E9 becomes C3 A9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendWide(std::wstring& out, char32_t c) {
    if constexpr (sizeof(wchar_t) == 2) {
        if (c >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600, whose upper ten bits give D83D and lower ten DE00.
            c -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (c >> 10));
            out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
            return;
        }
    }
    out += static_cast<wchar_t>(c);
}

bool IsHigh(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

std::string ToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = static_cast<char32_t>(text[i]);
        if (IsHigh(c) && i + 1 < text.size() && IsLow(static_cast<char32_t>(text[i + 1]))) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            // The low half is used up as well, or it would be read again as a lone surrogate.
            ++i;
        } else if (IsHigh(c) || IsLow(c) || c > 0x10FFFF) {
            c = Replacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::wstring FromUtf8(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = [&](size_t at) { return static_cast<uint8_t>(text[at]); };
        uint8_t lead = byte(i);
        // C0 and C1 could only begin overlong forms, and F5 and up lie beyond U+10FFFF; like stray
        // continuation bytes they get length 0.
        size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2
                                      : lead >= 0xE0 && lead < 0xF0   ? 3
                                      : lead >= 0xF0 && lead < 0xF5   ? 4
                                                                      : 0;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F
                                                                                   : lead & 0x07;
        size_t n = 1;
        for (; length > 1 && n < length; ++n) {
            if (i + n >= text.size() || (byte(i + n) & 0xC0) != 0x80)
                break;
            c = (c << 6) | (byte(i + n) & 0x3F);
        }
        bool valid = length != 0 && n == length;
        // Refuses overlong forms, encoded surrogates and values past U+10FFFF, though their bytes
        // are well formed: E0 80 80 would otherwise decode to 0.
        if (valid && ((length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
                      (length == 4 && (c < 0x10000 || c > 0x10FFFF))))
            valid = false;
        AppendWide(out, valid ? c : Replacement);
        // A broken sequence is skipped only as far as it fitted: E2 82 41 gives one U+FFFD for two
        // bytes, then A. Moving at least one byte keeps the loop going.
        i += valid ? length : (n > 1 ? n : 1);
    }
    return out;
}

bool PairedSurrogates(const std::wstring& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = static_cast<char32_t>(s[i]);
        if (IsHigh(c)) {
            if (i + 1 >= s.size() || !IsLow(static_cast<char32_t>(s[i + 1])))
                return false;
            ++i;
        } else if (IsLow(c)) {
            return false;
        }
    }
    return true;
}

std::wstring DisplayPath(const std::wstring& path) {
    // The longer prefix is tested first because the shorter one matches it too:
    // \\?\UNC\server\share becomes \\server\share.
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        return L"\\\\" + path.substr(8);
    if (path.compare(0, 4, L"\\\\?\\") == 0)
        return path.substr(4);
    return path;
}

bool EqualsAsciiIgnoringCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        wchar_t x = a[i], y = b[i];
        // Only A-Z are folded, independent of the locale; other characters must match exactly.
        if (x >= L'A' && x <= L'Z')
            x = static_cast<wchar_t>(x - L'A' + L'a');
        if (y >= L'A' && y <= L'Z')
            y = static_cast<wchar_t>(y - L'A' + L'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace archiver
