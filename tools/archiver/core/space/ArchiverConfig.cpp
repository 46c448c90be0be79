// Reading the archiver's settings file: plain key=value lines in one section.
#include "core/space/ArchiverConfig.h"

#include "core/Outcome.h"

#include <cstddef>

namespace archiver {

namespace {

// The unsigned char matters where char is signed: a byte from 0x80 up would be negative, pass the
// test and be widened to a wrong character.
std::wstring Widen(const std::string& ascii) {
    std::wstring out;
    for (unsigned char c : ascii)
        out += c < 0x80 ? static_cast<wchar_t>(c) : L'?';
    return out;
}

// The keys and values are ASCII: any other character becomes '?' and so reads as damaged.
std::string Narrow(const std::string& bytes) {
    // FF FE is the UTF-16LE byte order mark. Units are then read low byte first, and an odd last
    // byte is dropped.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::string out;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            unsigned c = static_cast<unsigned char>(bytes[i]) |
                         static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8;
            out += c < 0x80 ? static_cast<char>(c) : '?';
        }
        return out;
    }
    // compare cuts the range to the string's length, so an empty or very short file is handled
    // too.
    std::size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::string out;
    for (std::size_t i = start; i < bytes.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        // Bytes of the form 10xxxxxx continue a character and are dropped; its first byte gives
        // the '?'. C3 A9 thus becomes a single '?'.
        if (c < 0x80)
            out += static_cast<char>(c);
        else if ((c & 0xC0) != 0x80)
            out += '?'; // one per character, not per byte
    }
    return out;
}

// The carriage return is stripped at the end only, since lines are split at the line feed and a
// CRLF file leaves it there.
std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Changes A to Z only, so the result does not depend on the locale.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool ReadNumber(const std::string& text, std::uint64_t max, std::uint64_t& value) {
    // Twelve digits stay below 10^12, so `v` cannot overflow before it is compared with `max`.
    // Leading zeros count towards the twelve. `value` is set only on success.
    if (text.empty() || text.size() > 12)
        return false;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v > max)
        return false;
    value = v;
    return true;
}

// A switch: "0" or "1"; false (and `value` untouched) for anything else.
bool ReadSwitch(const std::string& text, bool& value) {
    if (text != "0" && text != "1")
        return false;
    value = text == "1";
    return true;
}

} // namespace

ConfigReading ParseArchiverConfig(const std::string& bytes) {
    ConfigReading r;
    std::string text = Narrow(bytes);
    bool inSection = false;
    std::size_t at = 0;
    int lineNumber = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = Trim(text.substr(at, end - at));
        // Steps over the line feed. For a last line without one, this passes the end of the text
        // and stops the loop. Blank and comment lines are counted too, so the notes carry the
        // file's real line numbers.
        at = end + 1;
        ++lineNumber;
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        auto note = [&](settingsFile::Damage damage) {
            r.notes.push_back(settingsFile::LineNote(lineNumber, Widen(line), damage));
        };
        if (line[0] == '[') {
            // The whole trimmed line must match, in any case. Another header turns reading off
            // until this section appears again.
            inSection = Lower(line) == "[compactador]";
            if (!inSection)
                note(settingsFile::OtherSection);
            continue;
        }
        // Lines outside the section are skipped without a note of their own; only the foreign
        // header gets one.
        if (!inSection)
            continue;
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            note(settingsFile::NotKeyValue);
            continue;
        }
        // The line is split at its first '='; later ones belong to the value. So does a ';' after
        // the value: "5 ; x" is no number and is noted as damaged.
        std::string key = Lower(Trim(line.substr(0, eq)));
        std::string value = Trim(line.substr(eq + 1));
        std::uint64_t v = 0;
        // When a key is repeated, the last readable value wins; a damaged repeat leaves the
        // earlier one in place.
        if (key == "reservapercentual") {
            if (ReadNumber(value, 50, v))
                r.config.reservePercent = v;
            else
                note(settingsFile::ReservePercent);
        } else if (key == "reservaminimamb") {
            // The limit of 2^30 MB keeps the shift to bytes at 2^50 or less, well inside 64 bits:
            // 256 becomes 268435456.
            if (ReadNumber(value, 1u << 30, v))
                r.config.reserveMinBytes = v << 20;
            else
                note(settingsFile::ReserveMinimum);
        } else if (key == "reservamaximamb") {
            if (ReadNumber(value, 1u << 30, v))
                r.config.reserveMaxBytes = v << 20;
            else
                note(settingsFile::ReserveMaximum);
        } else if (key == "mantersempre") {
            // Zero is refused, so keepNewest stays at 1 or more, and the upper limit keeps the
            // cast to int exact.
            if (ReadNumber(value, 1000000, v) && v >= 1)
                r.config.keepNewest = static_cast<int>(v);
            else
                note(settingsFile::KeepNewest);
        } else if (key == "apagarantigos") {
            // The field can be passed directly, because ReadSwitch leaves it alone when the text
            // is neither "0" nor "1".
            if (!ReadSwitch(value, r.config.deleteOldBackups))
                note(settingsFile::DeleteOld);
        } else if (key == "prioridade") {
            if (Lower(value) == "baixa" || Lower(value) == "normal")
                r.config.lowPriority = Lower(value) == "baixa";
            else
                note(settingsFile::Priority);
        } else if (key == "conferiracadadias") {
            if (ReadNumber(value, 3650, v))
                r.config.checkDays = static_cast<int>(v);
            else
                note(settingsFile::CheckDays);
        } else if (key == "reaproveitar") {
            if (!ReadSwitch(value, r.config.reuse))
                note(settingsFile::Reuse);
        } else {
            note(settingsFile::UnknownKey);
        }
    }
    return r;
}

} // namespace archiver
