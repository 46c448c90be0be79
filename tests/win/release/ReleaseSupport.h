// What the release tests share: the installer run silently and its uninstaller, the places the
// release puts things, and snapshots of files and registry keys to compare before and after.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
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
// Where Backup.exe looks for its archiver, and the key through which the shell finds it.
inline const std::wstring kArchiverParent = L"C:\\Arquivos de programas";
inline const std::wstring kArchiverFolder = kArchiverParent + L"\\WinRAR";
inline const std::wstring kArchiverFile = kArchiverFolder + L"\\WinRar.exe";
inline const std::wstring kAppPathsKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WinRar.exe";

std::wstring InstallFolder();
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

// Runs the built installer with /S and checks that it put Backup.exe in place.
void Install();
// Runs the uninstall entry's quiet command and waits until the uninstaller is done: the command
// only copies the uninstaller to the temp folder, starts the copy and ends; this waits for the
// copy.
void RunQuietUninstaller();
// That, then waits (bounded) until everything in `gone` has gone and the entry with it.
void UninstallQuietly(const std::vector<std::wstring>& gone);

} // namespace release
