/*
 * Builds and recognises the archiver's file names by string work alone, without looking at the
 * disk. FormatDate turns a date format into text, ResolveArchiveTarget joins that text to the
 * argument's file part and checks the result, and NumberedArchiveName adds the ending.
 * IsArchiveNameFor walks the same format to tell whether a name could have come from those steps,
 * and temporary names likewise have a writer and two readers. Writer and reader both spell out the
 * shape of a name, so a change to one has to be repeated in the other.
 */
#include "core/ArchiveName.h"

#include "core/Outcome.h"
#include "core/Text.h"

namespace archiver {

namespace {

// The width counts digits without the sign: 7 at width 2 gives "07" and -7 gives "-07". Longer
// numbers are written whole.
void AppendNumber(std::wstring& out, int value, int width) {
    std::wstring digits = std::to_wstring(value < 0 ? -value : value);
    if (value < 0)
        out += L'-';
    for (int i = static_cast<int>(digits.size()); i < width; ++i)
        out += L'0';
    out += digits;
}

// A token cut short by the end of the string compares unequal. `pos` may equal the size but must
// not pass it, or compare() throws.
bool StartsWith(const std::wstring& s, size_t pos, const wchar_t* token) {
    return s.compare(pos, std::char_traits<wchar_t>::length(token), token) == 0;
}

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

} // namespace

std::wstring FormatDate(const std::wstring& format, const LocalTime& time) {
    static const wchar_t* const months[] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                            L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
    std::wstring out;
    bool hourSeen = false;
    size_t i = 0;
    while (i < format.size()) {
        // MMM has to be tested before MM, or "MMM" would come out as a number followed by a stray
        // M.
        if (StartsWith(format, i, L"YYYY")) {
            AppendNumber(out, time.year, 4);
            i += 4;
        } else if (StartsWith(format, i, L"MMM")) {
            out += (time.month >= 1 && time.month <= 12) ? months[time.month - 1] : L"???";
            i += 3;
        } else if (StartsWith(format, i, L"MM")) {
            // At 09:05 in December, "MM-HH-MM" gives "12-09-05".
            AppendNumber(out, hourSeen ? time.minute : time.month, 2);
            i += 2;
        } else if (StartsWith(format, i, L"DD")) {
            AppendNumber(out, time.day, 2);
            i += 2;
        } else if (StartsWith(format, i, L"HH")) {
            AppendNumber(out, time.hour, 2);
            hourSeen = true;
            i += 2;
        } else {
            out += format[i];
            ++i;
        }
    }
    return out;
}

bool ResolveArchiveTarget(const std::wstring& archiveArg, const std::wstring& dateText,
                          ArchiveTarget& target, std::wstring& error) {
    size_t cut = archiveArg.size();
    // Stops just past the last separator or drive colon: "D:\Backups\Docs-" splits into
    // "D:\Backups\" and "Docs-", and "D:Docs" into "D:" and "Docs".
    while (cut > 0 && !IsSeparator(archiveArg[cut - 1]) && archiveArg[cut - 1] != L':')
        --cut;
    target.folder = archiveArg.substr(0, cut);
    target.prefix = archiveArg.substr(cut);
    target.stem = target.prefix + dateText;
    if (target.stem.empty()) {
        error = commandLine::EmptyArchiveName;
        return false;
    }
    // The prefix holds no separator or colon after the split, so one found here came from the date
    // text, as with the format "HH:MM".
    for (wchar_t c : target.stem) {
        if (c < 32 || std::wstring(L"<>:\"/\\|?*").find(c) != std::wstring::npos) {
            error = commandLine::ArchiveNameNotAllowed(target.stem);
            return false;
        }
    }
    return true;
}

std::wstring NumberedArchiveName(const std::wstring& stem, int n) {
    if (n <= 1)
        return stem + L".zip";
    return stem + L" (" + std::to_wstring(n) + L").zip";
}

namespace {

bool DigitsAt(const std::wstring& s, size_t pos, size_t count) {
    if (pos + count > s.size())
        return false;
    for (size_t i = pos; i < pos + count; ++i)
        if (s[i] < L'0' || s[i] > L'9')
            return false;
    return true;
}

// `text` must be in lower case already, since only the ASCII letters of `s` are folded.
bool LowerEquals(const std::wstring& s, size_t pos, const wchar_t* text) {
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

// The prefix and the format's literal characters are compared with case. `at` stays within the
// name, as StartsWith requires, because it advances only over characters that have matched.
bool IsArchiveNameFor(const std::wstring& fileName, const std::wstring& prefix,
                      const std::wstring& dateFormat) {
    static const wchar_t* const months[] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                            L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
    if (fileName.compare(0, prefix.size(), prefix) != 0)
        return false;
    // The date part, token by token as FormatDate writes it.
    size_t at = prefix.size(), i = 0;
    while (i < dateFormat.size()) {
        size_t width = 0;
        if (StartsWith(dateFormat, i, L"YYYY")) {
            width = 4;
        } else if (StartsWith(dateFormat, i, L"MMM")) {
            bool month = false;
            for (const wchar_t* m : months)
                month = month || StartsWith(fileName, at, m);
            if (!month)
                return false;
            at += 3;
            i += 3;
            continue;
        } else if (StartsWith(dateFormat, i, L"MM") || StartsWith(dateFormat, i, L"DD") ||
                   StartsWith(dateFormat, i, L"HH")) {
            width = 2;
        }
        if (width == 0) {
            if (at >= fileName.size() || fileName[at] != dateFormat[i])
                return false;
            ++at;
            ++i;
            continue;
        }
        // Digits are not checked for range, so MM needs no test for month or minutes here.
        if (!DigitsAt(fileName, at, width))
            return false;
        at += width;
        i += width;
    }
    // " (n)" of a name that was taken, then ".zip" in any case.
    if (StartsWith(fileName, at, L" (")) {
        size_t digits = at + 2;
        while (DigitsAt(fileName, digits, 1))
            ++digits;
        if (digits == at + 2 || !StartsWith(fileName, digits, L")"))
            return false;
        at = digits + 1;
    }
    // The exact length rules out trailing text. For "Docs-2026-12-16 (2).zip" the date ends at 15
    // and the number at 19, and 19 + 4 is the size, 23.
    return fileName.size() == at + 4 && LowerEquals(fileName, at, L".zip");
}

// IsTemporaryName and TemporaryNameProcess parse this shape, so the three change together.
std::wstring TemporaryName(const std::wstring& stem, std::uint32_t processId, int attempt) {
    return L"~" + stem + L"." + std::to_wstring(processId) + L"-" + std::to_wstring(attempt) +
           L".tmp";
}

bool IsTemporaryName(const std::wstring& name) {
    // "~" name "." digits "-" digits ".tmp"
    if (name.size() < 9 || name[0] != L'~' ||
        !EqualsAsciiIgnoringCase(name.substr(name.size() - 4), L".tmp"))
        return false;
    const auto isDigit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
    // Read from the end, because the stem may itself hold dots, dashes and digits.
    size_t i = name.size() - 4, digits = 0;
    while (i > 0 && isDigit(name[i - 1]))
        --i, ++digits;
    if (digits == 0 || i == 0 || name[i - 1] != L'-')
        return false;
    --i;
    digits = 0;
    while (i > 0 && isDigit(name[i - 1]))
        --i, ++digits;
    return digits > 0 && i > 1 && name[i - 1] == L'.';
}

// The name must have passed IsTemporaryName, which ensures the dot, the dash and the digits
// between them. "~Docs.4321-2.tmp" gives 4321.
std::uint32_t TemporaryNameProcess(const std::wstring& name) {
    size_t dash = name.rfind(L'-'), dot = name.rfind(L'.', dash);
    std::uint32_t pid = 0;
    for (size_t i = dot + 1; i < dash; ++i)
        pid = pid * 10 + static_cast<std::uint32_t>(name[i] - L'0');
    return pid;
}

} // namespace archiver
