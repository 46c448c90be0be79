// The sandbox's Windows prepared for Backup.exe, and a fixture that runs it and finds its windows.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Driver.h"
#include "Unit7/Unit7Layout.h"
#include "win/HostPath.h"

namespace e2e {

inline const std::wstring kApplicationCaption = L"Backup v1.0";
inline const std::wstring kMainCaption = L"M\u00f3dulo Backup";
inline const std::wstring kSettingsFolder = L"C:\\Clientes";
inline const std::wstring kSettingsFile = L"C:\\Clientes\\BackupConfig.ini";
inline const std::wstring kRecordFile = L"C:\\e2e-archiver-starts.txt";
inline const std::wstring kStatusDone = L"Backup Total :)";
inline const std::wstring kStatusFailed = L"N\u00e3o foi poss\u00edvel realizar o Backup";
inline const std::wstring kStatusThanks = L"Obrigado por usar este sistema !";
inline const std::wstring kFoldersWarning = L"Verifique os Diret\u00f3rios de Origem e Destino";
// The longest a program started through the shell may take to leave its record. Idle, Wine starts
// one in well under a second; under load, many seconds: the bound only ends a wait that failed.
inline constexpr Ms kStartBound{30000};

std::wstring BackupExe();
void MakeFolder(const std::wstring& path); // with its parents
// Installs an archiver (by default the recording one) as <folder>\WinRar.exe and registers it in
// App Paths.
void InstallArchiver(const std::wstring& folder = L"C:\\Arquivos de programas\\WinRAR",
                     const std::wstring& program = wintest::HostPath(RECORDER_EXE));
void WriteSetting(const std::wstring& key, const std::wstring& value);
// The value in the settings file, or empty when the key (or the file) is missing.
std::optional<std::wstring> ReadSetting(const std::wstring& key);
std::wstring DesktopFolder();

class BackupSession : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts Backup.exe; waits for the main window to exist (and, when `visible`, to be shown),
    // then for the program to answer its messages.
    void Launch(WORD showCommand = SW_SHOWNORMAL, bool visible = true);
    DWORD ExitCode() const;
    HWND Control(int id) const;
    std::wstring Status() const;
    std::vector<std::wstring> Records() const { return ReadUtf8Lines(kRecordFile); }
    bool WaitRecords(std::size_t count, Ms timeout) const;
    // Waits for a message dialog, checks its caption and text, and closes it with OK.
    void ExpectDialogAndOk(const std::wstring& caption, const std::wstring& text);
    // Asks the main window to close and waits for the process to end.
    bool CloseAndWaitExit();

    std::optional<Process> backup_;
    HWND app_ = nullptr;
    HWND main_ = nullptr;
    std::chrono::steady_clock::time_point shownAt_; // when Launch first saw the main window
};

} // namespace e2e
