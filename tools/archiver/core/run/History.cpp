// Lines of the history of runs, and the file they make.
#include "core/run/History.h"

#include "core/Outcome.h"
#include "core/space/Calendar.h"

#include <cstdio>
#include <deque>

namespace archiver {

namespace {

// The UTF-8 byte order mark is three bytes long, which is why the code below compares, erases or
// skips exactly 3.
const char Bom[] = "\xEF\xBB\xBF";

// Joins UTF-16 surrogate pairs into one code point, then writes it as one to four bytes. A half
// without its partner becomes U+FFFD, so the result stays valid UTF-8, and line breaks and tabs
// become spaces, so a name or message cannot split a history line.
std::string Utf8(const std::wstring& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = static_cast<std::uint32_t>(text[i]);
        if (sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() &&
            text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits above a base of 0x10000: D83D DE00 gives 0x10000 + 0xF400
            // + 0x200 = 0x1F600. The ++i consumes the low half, which would otherwise be read
            // again as a lone one.
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(text[++i]) - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c == L'\r' || c == L'\n' || c == L'\t')
            c = L' '; // one run, one line
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // The lead byte takes the bits above the low six: U+00E9 gives 0xC0 | 3 = C3, then
            // 0x80 | 0x29 = A9. The longer forms below work alike.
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
        // A dot goes in wherever the digits still to come are a multiple of three: 1234567 has six
        // left at i = 1 and three at i = 4, giving 1.234.567. The test on i keeps 123456 from
        // starting with a dot.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += '.';
        out += digits[i];
    }
    return out;
}

// These words are also read back: LastCheckOf looks for the Unchanged text in old lines, so
// rewording it makes lines already written stop counting.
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
    case HistoryEntry::Unchanged:
        return written::Unchanged;
    }
    return "";
}

// For a four-digit year the text is exactly 19 characters, the width that ReadTime parses and
// LastCheckOf skips. Changing the format means changing both.
std::string TimeText(std::int64_t local) {
    CivilTime t = CivilFromSeconds(local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

// The seconds of a line's "2026-12-16 14:05:33"; false when it does not start so.
bool ReadTime(const std::string& line, std::int64_t& local) {
    static const char Form[] = "dddd-dd-dd dd:dd:dd";
    // sizeof counts the closing null, so the form is 19 characters. A shorter line is refused
    // before the loop indexes into it; whatever follows the 19th character is ignored.
    if (line.size() < sizeof Form - 1)
        return false;
    for (std::size_t i = 0; i + 1 < sizeof Form; ++i)
        if (Form[i] == 'd' ? line[i] < '0' || line[i] > '9' : line[i] != Form[i])
            return false;
    auto number = [&](std::size_t at, std::size_t length) {
        int n = 0; // the digits were checked above
        for (std::size_t i = at; i < at + length; ++i)
            n = n * 10 + (line[i] - '0');
        return n;
    };
    CivilTime t;
    t.year = number(0, 4);
    t.month = number(5, 2);
    t.day = number(8, 2);
    t.hour = number(11, 2);
    t.minute = number(14, 2);
    t.second = number(17, 2);
    local = SecondsFromCivil(t);
    return true;
}

} // namespace

// Time, outcome and archive come first, in this order and with these separators, because
// LastCheckOf matches that beginning byte for byte. The optional fields come after the fixed ones
// and appear only when they have something to say.
std::string FormatHistoryLine(const HistoryEntry& e) {
    const std::string head = TimeText(e.startedLocal);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", e.seconds);
    std::string secondsText = seconds;
    // Portuguese writes the decimal with a comma: 12.34 seconds become "12,3 s".
    for (char& c : secondsText)
        if (c == '.')
            c = ',';
    std::string line = head + " | " + OutcomeText(e.outcome) + " | " +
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
    // Only the CheckedNow wording renews the date that LastCheckOf finds. A line that merely
    // repeats an earlier check carries that check's time as text and is passed over.
    if (!e.unchanged.empty())
        line += " | " + Utf8(e.unchanged) +
                (e.checkedNow ? std::string(written::CheckedNow)
                              : written::CheckedBefore + TimeText(e.lastCheckedLocal));
    if (!e.folder.empty())
        line += written::Folder + Utf8(e.folder);
    if (!e.reason.empty())
        line += written::Reason + Utf8(e.reason);
    return line + "\r\n";
}

// Scans every line and keeps the greatest time, not the last one met, so the result does not
// depend on the lines being in time order. The archive name goes through Utf8 just as it did when
// written, so both sides have the same bytes.
std::int64_t LastCheckOf(const std::string& history, const std::wstring& archive) {
    // Only a line that this run's own words make counts: "<time> | nada mudou | <archive> | ...
    // | lido por inteiro e conferido agora: sem erros", whole, ending the line or a field.
    const std::string middle =
        std::string(" | ") + written::Unchanged + " | " + Utf8(archive) + " | ";
    const std::string checked = written::CheckedNow;
    std::int64_t last = 0;
    for (std::size_t at = 0; at < history.size();) {
        // A last line without a line feed is still read: its end is taken as the end of the text,
        // and the next position then ends the loop.
        std::size_t end = history.find('\n', at);
        if (end == std::string::npos)
            end = history.size();
        std::string line = history.substr(at, end - at);
        at = end + 1;
        if (line.compare(0, 3, Bom) == 0)
            line.erase(0, 3);
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::int64_t local = 0;
        // ReadTime must come first: its success proves the line has at least 19 characters,
        // without which compare(19, ...) could throw.
        if (!ReadTime(line, local) || line.compare(19, middle.size(), middle) != 0)
            continue;
        std::size_t found = line.find(checked);
        if (found == std::string::npos)
            continue;
        std::size_t after = found + checked.size();
        // The wording must end the line or be followed by a separator, so a longer sentence that
        // merely begins with it does not count.
        if ((after == line.size() || line.compare(after, 3, " | ") == 0) && local > last)
            last = local;
    }
    return last;
}

// Rebuilds the whole text instead of adding to its end, which is how old lines fall off and uneven
// line ends are put right. The new line is stored as given, so it must bring its own CRLF, as
// FormatHistoryLine's does.
std::string AppendHistoryLine(const std::string& existing, const std::string& line,
                              std::size_t keep) {
    std::deque<std::string> lines;
    // The old mark is skipped because a new one is written in front of the result; kept, it would
    // end up inside the first line.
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
    // Trimmed after the new line is in, so that line counts too: with 1000 lines present and 1000
    // kept, the oldest one goes.
    while (lines.size() > keep)
        lines.pop_front();
    std::string out = Bom;
    for (const std::string& l : lines)
        out += l;
    return out;
}

} // namespace archiver
