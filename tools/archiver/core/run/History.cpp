// Lines of the history of runs, and the file they make.
#include "core/run/History.h"

#include "core/Outcome.h"
#include "core/space/Calendar.h"

#include <cstdio>
#include <deque>

namespace archiver {

namespace {

const char Bom[] = "\xEF\xBB\xBF";

std::string Utf8(const std::wstring& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = static_cast<std::uint32_t>(text[i]);
        if (sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() &&
            text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(text[++i]) - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c == L'\r' || c == L'\n' || c == L'\t')
            c = L' '; // one run, one line
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// 104857600 as "104.857.600", as Portuguese groups digits.
std::string Grouped(std::uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += '.';
        out += digits[i];
    }
    return out;
}

const char* OutcomeText(HistoryEntry::Outcome outcome) {
    switch (outcome) {
    case HistoryEntry::Made:
        return written::Made;
    case HistoryEntry::MadeWithLeftOut:
        return written::MadeWithLeftOut;
    case HistoryEntry::RefusedForSpace:
        return written::RefusedForSpace;
    case HistoryEntry::Failed:
        return written::Failed;
    case HistoryEntry::Cancelled:
        return written::Cancelled;
    }
    return "";
}

} // namespace

std::string FormatHistoryLine(const HistoryEntry& e) {
    CivilTime t = CivilFromSeconds(e.startedLocal);
    char head[64];
    std::snprintf(head, sizeof head, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", e.seconds);
    std::string secondsText = seconds;
    for (char& c : secondsText)
        if (c == '.')
            c = ',';
    std::string line = std::string(head) + " | " + OutcomeText(e.outcome) + " | " +
                       (e.archive.empty() ? std::string("-") : Utf8(e.archive)) + " | " +
                       Grouped(e.files) + (e.files == 1 ? written::File : written::Files) +
                       Grouped(e.bytes) + written::Bytes + secondsText + written::LeftOut +
                       Grouped(e.leftOut) + written::Changed + Grouped(e.changed) +
                       written::Deleted;
    if (e.deleted.empty())
        line += written::NoneDeleted;
    for (std::size_t i = 0; i < e.deleted.size(); ++i)
        line += (i ? ", " : "") + Utf8(e.deleted[i]);
    if (e.reusedFiles > 0)
        line += written::Reused + Grouped(e.reusedFiles) +
                (e.reusedFiles == 1 ? written::ReusedFile : written::ReusedFiles) +
                Grouped(e.reusedBytes) + written::ReusedBytes;
    if (!e.damaged.empty())
        line += written::Damaged + Utf8(e.damaged);
    if (!e.folder.empty())
        line += written::Folder + Utf8(e.folder);
    if (!e.reason.empty())
        line += written::Reason + Utf8(e.reason);
    return line + "\r\n";
}

std::string AppendHistoryLine(const std::string& existing, const std::string& line,
                              std::size_t keep) {
    std::deque<std::string> lines;
    std::size_t at = existing.compare(0, 3, Bom) == 0 ? 3 : 0;
    while (at < existing.size()) {
        std::size_t end = existing.find('\n', at);
        std::size_t next = end == std::string::npos ? existing.size() : end + 1;
        std::string one = existing.substr(at, next - at);
        while (!one.empty() && (one.back() == '\n' || one.back() == '\r'))
            one.pop_back();
        lines.push_back(one + "\r\n"); // a line cut by a crash gets its end back
        at = next;
    }
    lines.push_back(line);
    while (lines.size() > keep)
        lines.pop_front();
    std::string out = Bom;
    for (const std::string& l : lines)
        out += l;
    return out;
}

} // namespace archiver
