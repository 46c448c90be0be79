// TIniFile: a settings file by name over the system's profile functions.
#pragma once

#include <string>

#include "platform/Services.h"

namespace settings {

inline const std::wstring kSettingsPath = L"C:\\Clientes\\BackupConfig.ini";
inline const std::wstring kSection = L"CONFIGURA\u00c7\u00f5ES";
inline const std::wstring kKeyDestino = L"Destino";
inline const std::wstring kKeyOrigem = L"Origem";
inline const std::wstring kKeyAuto = L"AutoExecutar";
inline const std::wstring kYes = L"Sim";
inline const std::wstring kNo = L"N\u00e3o";

constexpr std::size_t kReadBufferChars = 2048;

// Created on a file name without touching the file; on destruction flushes the system's cached
// copy of the file, on every path out of the scope that holds it.
class TIniFile {
public:
    TIniFile(platform::ProfileStore& store, std::wstring fileName);
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    std::wstring ReadString(const std::wstring& section, const std::wstring& key,
                            const std::wstring& defaultValue);
    // Throws platform::Error("Unable to write to <file>") when the profile writer fails.
    void WriteString(const std::wstring& section, const std::wstring& key,
                     const std::wstring& value);

private:
    platform::ProfileStore& store_;
    std::wstring fileName_;
};

} // namespace settings
