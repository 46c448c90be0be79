// The backup run: folder checks, the archiver's parameter text, starting it, the status it leaves.
#pragma once

#include <string>

#include "platform/Controls.h"
#include "platform/Services.h"

namespace backup {

inline const std::wstring kArchiverFolder = L"C:\\Arquivos de programas\\WinRAR";
inline const std::wstring kArchiverProgram = L"WinRar.exe";
inline const std::wstring kParameterHead = L" a -agDD-MMM-YYYY-HH-MM ";

inline const std::wstring kFoldersWarning = L"Verifique os Diret\u00f3rios de Origem e Destino";
inline const std::wstring kNoArchiverInfo =
    L"N\u00e3o \u00e9 Poss\u00edvel Criar o Arquivo Compactado.\r"
    L"Pois Sua Maquina N\u00e3o Possui o Aplicativo Winrar!";
inline const std::wstring kStatusDone = L"Backup Total :)";
inline const std::wstring kStatusFailed = L"N\u00e3o foi poss\u00edvel realizar o Backup";

// One command-line argument as the Windows argument rules read it: unchanged when it holds no
// blank, tab or double quote (and is not empty), else in double quotes with inner quotes escaped
// and the backslashes before a quote (or before the closing quote) doubled.
std::wstring QuoteArgument(const std::wstring& argument);

// The archiver's parameter text: the fixed head, the destination (already ending in "\"),
// two blanks, the source. Each folder is quoted only when it needs to be.
std::wstring ParameterText(const std::wstring& destino, const std::wstring& origem);

struct Folders {
    std::wstring destino; // destination box text + "\"
    std::wstring origem;  // source box text
};

// Runs a backup from the two boxes' texts: checks both folders (an empty destination box counts
// as missing), then the archiver's folder, starts the archiver and writes the outcome on the
// status line. Returns the folders as the run took them, whatever the outcome.
Folders Run(const std::wstring& destBox, const std::wstring& sourceBox, platform::Services& env,
            platform::TextControl& status);

} // namespace backup
