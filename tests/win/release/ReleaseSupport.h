// What the release tests share: the installer run silently and its uninstaller, the places the
// release puts things, and snapshots of files and registry keys to compare before and after.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Driver.h"
#include "ReleasePaths.h"
#include "win/HostPath.h"

namespace release {

using wintest::Ms;
using wintest::PathExists;

inline const std::wstring kUninstallKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Backup";
inline const std::wstring kSettingsFolder = L"C:\\Clientes";
inline const std::wstring kSettingsFile = L"C:\\Clientes\\BackupConfig.ini";
// Where Backup.exe looks for its archiver: the marker folder, whose presence it tests, and the key
// through which the shell finds the program. Another archiver has its file in the marker folder,
// as releases before this one had theirs.
inline const std::wstring kMarkerParent = L"C:\\Arquivos de programas";
inline const std::wstring kMarkerFolder = kMarkerParent + L"\\WinRAR";
inline const std::wstring kMarkerFile = kMarkerFolder + L"\\WinRar.exe";
inline const std::wstring kAppPathsKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WinRar.exe";

std::wstring InstallFolder();
// Where the release puts its own archiver: under Program Files, whoever installs it.
std::wstring ArchiverFolder();
std::wstring ArchiverFile();
std::wstring InstalledExe();
std::wstring Shortcut();
bool IsFolder(const std::wstring& path);

// The file's bytes, or nothing when it cannot be read.
std::optional<std::string> FileBytes(const std::wstring& path);
void WriteFileBytes(const std::wstring& path, const std::string& bytes);
// Another program's bytes, to stand for an archiver that is not ours.
std::string OtherProgram();

// Runs a command line to its end (bounded); its exit code, or nothing when it could not start or
// did not end in time (then it is ended). `pid` receives the process id. Standard input is NUL.
std::optional<DWORD> RunToEnd(std::wstring commandLine, DWORD* pid = nullptr);
// The process that started process `pid`, and its program's file name; nothing when `pid` runs no
// longer.
struct ParentProcess {
    DWORD id;
    std::wstring exe;
};
std::optional<ParentProcess> ParentOf(DWORD pid);

// A string value of a key under HKEY_LOCAL_MACHINE, 64-bit view; "" names the default value.
std::optional<std::wstring> RegString(const std::wstring& key, const std::wstring& name);
std::optional<DWORD> RegDword(const std::wstring& key, const std::wstring& name);
bool KeyExists(const std::wstring& key);

// Everything in a key of HKEY_LOCAL_MACHINE (64-bit view): its values and the names of its
// subkeys. Equal snapshots: the key is byte for byte as it was.
struct KeySnapshot {
    std::map<std::wstring, std::pair<DWORD, std::vector<BYTE>>> values;
    std::vector<std::wstring> subkeys;
    bool operator==(const KeySnapshot& other) const {
        return values == other.values && subkeys == other.subkeys;
    }
};
std::optional<KeySnapshot> SnapshotKey(const std::wstring& key);
// Creates the key with these string values ("" the default one).
void WriteKey(const std::wstring& key, const std::map<std::wstring, std::wstring>& values);

// Another archiver where Backup looks for one: its file in the marker folder, its App Paths key
// (naming that file, or one elsewhere, with values of its own), or both.
struct ExistingCase {
    const char* name;
    bool file;
    bool key;
};
inline void PrintTo(const ExistingCase& c, std::ostream* out) {
    *out << c.name;
}
inline const ExistingCase kExistingCases[] = {
    {"FileAndKey", true, true}, {"FileOnly", true, false}, {"KeyOnly", false, true}};
void PlaceOtherArchiver(const ExistingCase& c);

// Runs an installer (by default the built one) with /S and checks that it put Backup.exe in place.
void Install(const std::wstring& setup = wintest::HostPath(BACKUP_SETUP_EXE));
// The built archiver is installed: in its folder, byte for byte; the App Paths key names it and
// puts no other folder on its search path; the marker folder is there and holds nothing.
void ExpectArchiverInstalled();
// Runs the uninstall entry's quiet command and waits until the uninstaller is done: the command
// only copies the uninstaller to the temp folder, starts the copy and ends; this waits for the
// copy.
void RunQuietUninstaller();
// That, then waits (bounded) until everything in `gone` has gone and the entry with it.
void UninstallQuietly(const std::vector<std::wstring>& gone);

} // namespace release
