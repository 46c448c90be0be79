// TIniFile over the profile functions.
#include "settings/IniFile.h"

#include "platform/Error.h"

namespace settings {

TIniFile::TIniFile(platform::ProfileStore& store, std::wstring fileName)
    : store_(store), fileName_(std::move(fileName)) {}

TIniFile::~TIniFile() {
    // The store is held by reference and called once more here, so it must outlive this object.
    store_.Flush(fileName_);
}

std::wstring TIniFile::ReadString(const std::wstring& section, const std::wstring& key,
                                  const std::wstring& defaultValue) {
    return store_.ReadString(fileName_, section, key, defaultValue, kReadBufferChars);
}

void TIniFile::WriteString(const std::wstring& section, const std::wstring& key,
                           const std::wstring& value) {
    // The value goes to the store at once rather than at destruction, and a false return becomes
    // an exception that names the file.
    if (!store_.WriteString(fileName_, section, key, value))
        throw platform::Error(L"Unable to write to " + fileName_);
}

} // namespace settings
