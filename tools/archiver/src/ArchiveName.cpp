#include "ArchiveName.h"

namespace archiver {

namespace {

void appendNumber(std::wstring& out, int value, int width) {
    std::wstring digits = std::to_wstring(value < 0 ? -value : value);
    if (value < 0)
        out += L'-';
    for (int i = static_cast<int>(digits.size()); i < width; ++i)
        out += L'0';
    out += digits;
}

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
            out += (time.month >= 1 && time.month <= 12) ? months[time.month - 1] : L"???";
            i += 3;
        } else if (startsWith(format, i, L"MM")) {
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
    while (cut > 0 && !isSeparator(archiveArg[cut - 1]) && archiveArg[cut - 1] != L':')
        --cut;
    target.folder = archiveArg.substr(0, cut);
    target.stem = archiveArg.substr(cut) + dateText;
    if (target.stem.empty()) {
        error = L"the archive name is empty: give a file name, or a date format with -ag";
        return false;
    }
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

std::wstring numberedArchiveName(const std::wstring& stem, int n) {
    if (n <= 1)
        return stem + L".zip";
    return stem + L" (" + std::to_wstring(n) + L").zip";
}

} // namespace archiver
