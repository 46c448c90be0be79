// The archiver's own settings file, set by an administrator: the free reserve kept on the
// destination, how many of the newest backups are always kept, whether old backups may be
// deleted to make room, and whether a run yields the machine to its user. Portable: the Windows
// side reads the file's bytes and hands them in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace archiver {

struct ArchiverConfig {
    // The reserve is ReservePercent of the destination volume, clamped to [ReserveMin, ReserveMax].
    std::uint64_t reservePercent = 5;
    std::uint64_t reserveMinBytes = 256ull << 20;
    std::uint64_t reserveMaxBytes = 10ull << 30;
    int keepNewest = 3;           // never deleted, whatever the space; at least 1
    bool deleteOldBackups = true; // false: a backup that does not fit is refused, nothing deleted
    // Below-normal CPU priority for the process and low I/O priority for its files; false: the
    // priorities the process was started with.
    bool lowPriority = true;
    bool reuse = true;            // unchanged files taken from the series' newest earlier archive
    // A run that finds nothing changed writes nothing; the archive it keeps as the current backup
    // is read through and checked when its last read-through is this many days old (0: always).
    int checkDays = 7;
};

// The file's name, in the machine-wide program data folder's "Backup" folder (the installer writes
// it with the defaults from installer/Compactador.ini).
constexpr const wchar_t* ArchiverConfigFileName = L"Compactador.ini";

struct ConfigReading {
    ArchiverConfig config;
    // English notes for stderr: a value that could not be read, and which default took its place.
    std::vector<std::wstring> notes;
};

// Parses the file's bytes (UTF-8 with or without a BOM, or UTF-16LE with a BOM; CRLF or LF):
//   [Compactador]
//   ReservaPercentual=5   ReservaMinimaMB=256   ReservaMaximaMB=10240
//   ManterSempre=3        ApagarAntigos=1        Reaproveitar=1
//   Prioridade=baixa      (or normal)            ConferirACadaDias=7
// Keys, and the words baixa and normal, in any case; ';' and '#' start comments. Each value that is
// missing stays at its default; each one that is damaged (not a number, out of range, unknown key)
// keeps its default and adds a note, so that one typo never turns a deliberate choice, such as
// ApagarAntigos=0, back to the default of the others.
ConfigReading ParseArchiverConfig(const std::string& bytes);

} // namespace archiver
