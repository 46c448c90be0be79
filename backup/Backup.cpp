// The backup run and the archiver's command line.
#include "backup/Backup.h"

namespace backup {

std::wstring QuoteArgument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

std::wstring ParameterText(const std::wstring& destino, const std::wstring& origem) {
    return kParameterHead + QuoteArgument(destino) + L"  " + QuoteArgument(origem);
}

Folders Run(const std::wstring& destBox, const std::wstring& sourceBox, platform::Services& env,
            platform::TextControl& status) {
    Folders folders{destBox + L"\\", sourceBox};
    const std::wstring parameters = ParameterText(folders.destino, folders.origem);

    // An empty destination box would mean "\", the current drive's root, which the user never
    // chose; it counts as a missing folder.
    const bool foldersOk = !destBox.empty() && env.files.DirectoryExists(folders.destino) &&
                           env.files.DirectoryExists(folders.origem);
    if (!foldersOk) {
        env.dialogs.ShowMessage(platform::DialogKind::Warning, kFoldersWarning);
        return folders;
    }
    if (!env.files.DirectoryExists(kArchiverFolder)) {
        env.dialogs.ShowMessage(platform::DialogKind::Information, kNoArchiverInfo);
        status.SetText(kStatusFailed);
        return folders;
    }
    try {
        if (env.shell.StartProgram(kArchiverProgram, parameters)) {
            status.SetText(kStatusDone);
            return folders;
        }
    } catch (...) {
        // A fault inside the shell call or while writing the text counts as not started.
    }
    status.SetText(kStatusFailed);
    return folders;
}

} // namespace backup
