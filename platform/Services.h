// The operations the program needs of the operating system, one interface each.
// win32/ holds the real implementations; tests/fakes the recording ones.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Folder test: whether a path names an existing folder, following links. A link counts only
// when its target can be opened; failures other than "not found" / "invalid name" count as
// existing (a folder the user cannot read still exists).
class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual bool DirectoryExists(const std::wstring& path) = 0;
};

class Shell {
public:
    virtual ~Shell() = default;
    // Asks the shell to start a program (a bare name is looked up by the shell's own rules)
    // with a parameter text; true when the shell reports that it started it. May throw.
    virtual bool StartProgram(const std::wstring& program, const std::wstring& parameters) = 0;
    // Asks the shell to show a folder's contents in the system's file browser.
    virtual void ShowFolder(const std::wstring& folder) = 0;
};

enum class DialogKind { Warning, Error, Information };

// The classic modal message dialog: caption "Warning", "Error" or "Information", the kind's
// icon, the message, one OK button (Enter and Esc); returns when it is closed.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void ShowMessage(DialogKind kind, const std::wstring& text) = 0;
};

// The shell's folder picker. Returns true with the confirmed folder's path, false when cancelled.
class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    virtual bool PickFolder(const std::wstring& instruction, std::wstring& path) = 0;
};

// Blocking wait on the calling (UI) thread.
class Waiter {
public:
    virtual ~Waiter() = default;
    virtual void Sleep(unsigned milliseconds) = 0;
};

// The system's profile (INI) file functions; they only read and write strings.
class ProfileStore {
public:
    virtual ~ProfileStore() = default;
    // The value, or defaultValue when the file, section or key is missing; at most
    // bufferChars - 1 characters come back.
    virtual std::wstring ReadString(const std::wstring& file, const std::wstring& section,
                                    const std::wstring& key, const std::wstring& defaultValue,
                                    std::size_t bufferChars) = 0;
    // False when the profile writer reports failure.
    virtual bool WriteString(const std::wstring& file, const std::wstring& section,
                             const std::wstring& key, const std::wstring& value) = 0;
    // Flushes the system's cached copy of the file.
    virtual void Flush(const std::wstring& file) = 0;
};

struct Services {
    FileSystem& files;
    Shell& shell;
    Dialogs& dialogs;
    FolderPicker& picker;
    Waiter& waiter;
    ProfileStore& profile;
};

} // namespace platform
