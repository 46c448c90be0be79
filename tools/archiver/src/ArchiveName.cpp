/*
 * Builds archive names from a prefix and a date, and recognises such names again. formatDate turns
 * a format and a time into text, resolveArchiveTarget joins a date text to the last part of a path
 * and checks the result as a file name, and numberedArchiveName adds the number and the ending.
 * isArchiveNameFor walks the same format over an existing name, so its tokens, their widths and
 * the order they are tested in must stay in step with formatDate.
 */
#include "ArchiveName.h"

namespace archiver {

namespace {

// Zeros go between the sign and the digits, and the sign is not part of the width: 7 at width 2
// gives "07", -7 gives "-07". A longer number is not cut.
void appendNumber(std::wstring& out, int value, int width) {
    std::wstring digits = std::to_wstring(value < 0 ? -value : value);
    if (value < 0)
        out += L'-';
    for (int i = static_cast<int>(digits.size()); i < width; ++i)
        out += L'0';
    out += digits;
}

// `pos` may equal the length, where no token matches, but must not exceed it: compare throws
// out_of_range then.
bool startsWith(const std::wstring& s, size_t pos, const wchar_t* token) {
    return s.compare(pos, std::char_traits<wchar_t>::length(token), token) == 0;
}

bool isSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

} // namespace

std::wstring formatDate(const std::wstring& format, const LocalTime& time) {
    static const wchar_t* const months[] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                            L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
    std::wstring out;
    bool hourSeen = false;
    size_t i = 0;
    while (i < format.size()) {
        if (startsWith(format, i, L"YYYY")) {
            appendNumber(out, time.year, 4);
            i += 4;
        } else if (startsWith(format, i, L"MMM")) {
            // MMM is tested before MM, or "MMM" would come out as a two-digit number and a stray
            // M. A month outside 1..12 must not index the table.
            out += (time.month >= 1 && time.month <= 12) ? months[time.month - 1] : L"???";
            i += 3;
        } else if (startsWith(format, i, L"MM")) {
            // MM means minutes once an HH has been passed: "YYYYMMDD-HHMM" at 14:07 on 5 March
            // 2024 gives "20240305-1407".
            appendNumber(out, hourSeen ? time.minute : time.month, 2);
            i += 2;
        } else if (startsWith(format, i, L"DD")) {
            appendNumber(out, time.day, 2);
            i += 2;
        } else if (startsWith(format, i, L"HH")) {
            appendNumber(out, time.hour, 2);
            hourSeen = true;
            i += 2;
        } else {
            out += format[i];
            ++i;
        }
    }
    return out;
}

bool resolveArchiveTarget(const std::wstring& archiveArg, const std::wstring& dateText,
                          ArchiveTarget& target, std::wstring& error) {
    size_t cut = archiveArg.size();
    // A colon ends the folder part too, so "D:docs" splits into "D:" and "docs", and
    // "D:\out\docs-" into "D:\out\" and "docs-". Without any separator the folder stays empty.
    while (cut > 0 && !isSeparator(archiveArg[cut - 1]) && archiveArg[cut - 1] != L':')
        --cut;
    target.folder = archiveArg.substr(0, cut);
    target.prefix = archiveArg.substr(cut);
    target.stem = target.prefix + dateText;
    if (target.stem.empty()) {
        error = L"the archive name is empty: give a file name, or a date format with -ag";
        return false;
    }
    // The whole stem is checked, so a character that came in with the date text, such as a colon
    // between hours and minutes, is refused as well.
    for (wchar_t c : target.stem) {
        if (c < 32 || std::wstring(L"<>:\"/\\|?*").find(c) != std::wstring::npos) {
            error = L"the archive name \"" + target.stem +
                    L"\" contains a character that is not "
                    L"allowed in a file name";
            return false;
        }
    }
    return true;
}

// The first name carries no number; the second is "stem (2).zip".
std::wstring numberedArchiveName(const std::wstring& stem, int n) {
    if (n <= 1)
        return stem + L".zip";
    return stem + L" (" + std::to_wstring(n) + L").zip";
}

namespace {

bool digitsAt(const std::wstring& s, size_t pos, size_t count) {
    if (pos + count > s.size())
        return false;
    for (size_t i = pos; i < pos + count; ++i)
        if (s[i] < L'0' || s[i] > L'9')
            return false;
    return true;
}

// Folds only A to Z of `s`, so `text` must be given in lower case.
bool lowerEquals(const std::wstring& s, size_t pos, const wchar_t* text) {
    size_t n = std::char_traits<wchar_t>::length(text);
    if (pos + n > s.size())
        return false;
    for (size_t i = 0; i < n; ++i) {
        wchar_t c = s[pos + i];
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != text[i])
            return false;
    }
    return true;
}

} // namespace

// Compares the prefix and the literal characters of the format case-sensitively. Digits are
// checked for their count, not their value, so "99" passes for a month.
bool isArchiveNameFor(const std::wstring& fileName, const std::wstring& prefix,
                      const std::wstring& dateFormat) {
    static const wchar_t* const months[] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                            L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
    if (fileName.compare(0, prefix.size(), prefix) != 0)
        return false;
    // The date part, token by token as formatDate writes it.
    size_t at = prefix.size(), i = 0;
    // `at` moves only past characters already matched, so it stays within the name, as startsWith
    // requires.
    while (i < dateFormat.size()) {
        size_t width = 0;
        if (startsWith(dateFormat, i, L"YYYY")) {
            width = 4;
        } else if (startsWith(dateFormat, i, L"MMM")) {
            bool month = false;
            for (const wchar_t* m : months)
                month = month || startsWith(fileName, at, m);
            if (!month)
                return false;
            at += 3;
            i += 3;
            continue;
        } else if (startsWith(dateFormat, i, L"MM") || startsWith(dateFormat, i, L"DD") ||
                   startsWith(dateFormat, i, L"HH")) {
            width = 2;
        }
        // No token starts here, so the character stands for itself, as formatDate copies it.
        if (width == 0) {
            if (at >= fileName.size() || fileName[at] != dateFormat[i])
                return false;
            ++at;
            ++i;
            continue;
        }
        if (!digitsAt(fileName, at, width))
            return false;
        at += width;
        i += width;
    }
    // " (n)" of a name that was taken, then ".zip" in any case.
    if (startsWith(fileName, at, L" (")) {
        size_t digits = at + 2;
        while (digitsAt(fileName, digits, 1))
            ++digits;
        // At least one digit and the closing bracket are required: " ()" is refused.
        if (digits == at + 2 || !startsWith(fileName, digits, L")"))
            return false;
        at = digits + 1;
    }
    // The length test makes the ending the last thing in the name, so "x.zip.tmp" does not match.
    return fileName.size() == at + 4 && lowerEquals(fileName, at, L".zip");
}

} // namespace archiver
