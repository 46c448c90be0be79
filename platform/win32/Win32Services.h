// The real implementations of the platform interfaces, on the Win32 API.
#pragma once

#include <windows.h>

#include <string>

#include "platform/Services.h"
#include "win32/ErrorText.h"

namespace win32 {

class FileSystem : public platform::FileSystem {
public:
    bool DirectoryExists(const std::wstring& path) override;
};

class Shell : public platform::Shell {
public:
    bool StartProgram(const std::wstring& program, const std::wstring& parameters) override;
    void ShowFolder(const std::wstring& folder) override;
};

// Message dialogs owned by the program's active window, centred on the screen.
class Dialogs : public platform::Dialogs {
public:
    void ShowMessage(platform::DialogKind kind, const std::wstring& text) override;
};

// The shell's folder browser, owned by the application window and centred on the monitor of
// the main window.
class FolderPicker : public platform::FolderPicker {
public:
    // Both windows may be set after construction (they are created after the services).
    void SetWindows(HWND applicationWindow, HWND mainWindow) {
        application_ = applicationWindow;
        main_ = mainWindow;
    }
    bool PickFolder(const std::wstring& instruction, std::wstring& path) override;

private:
    HWND application_ = nullptr;
    HWND main_ = nullptr;
};

class Waiter : public platform::Waiter {
public:
    void Sleep(unsigned milliseconds) override;
};

class ProfileStore : public platform::ProfileStore {
public:
    std::wstring ReadString(const std::wstring& file, const std::wstring& section,
                            const std::wstring& key, const std::wstring& defaultValue,
                            std::size_t bufferChars) override;
    bool WriteString(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                     const std::wstring& value) override;
    void Flush(const std::wstring& file) override;
};

// The application's default error report: the message with the full-stop rule, titled with the
// application title, error icon, OK; owned by the program's active window.
void ShowErrorReport(const std::wstring& title, const std::wstring& message);

} // namespace win32
