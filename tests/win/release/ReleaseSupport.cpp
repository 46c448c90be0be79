// The release tests' shared steps: the installer and uninstaller run silently, files and keys.
#include "ReleaseSupport.h"

#include <shlobj.h>
#include <tlhelp32.h>

#include <fstream>
#include <iterator>

namespace release {

namespace {

// Runs the installer, the uninstaller and other command lines to their end, and reads back the
// files and registry keys they leave so that tests can compare them. Registry access here goes to
// the 64-bit view of HKEY_LOCAL_MACHINE, so what WriteKey stores is what KeyExists, RegString and
// SnapshotKey find. Readers return nullopt for something missing or unreadable, while the steps
// that prepare a state use ASSERT and return nothing, so callers wrap them in
// ASSERT_NO_FATAL_FAILURE to stop with them. UninstallQuietly needs the uninstall key in place,
// since its command line comes from there.
std::wstring KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)))
        result = path;
    // Freed on failure as well, which the shell function requires; a null pointer is accepted.
    CoTaskMemFree(path);
    return result;
}

std::vector<PROCESSENTRY32W> Processes() {
    std::vector<PROCESSENTRY32W> processes;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // A failed snapshot looks like an empty process list to the callers.
    if (snapshot == INVALID_HANDLE_VALUE)
        return processes;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure's size is filled in first.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry))
        processes.push_back(entry);
    CloseHandle(snapshot);
    return processes;
}

// Processes started by process `parent` (still listed by their parent's id after it ended).
std::vector<DWORD> ChildrenOf(DWORD parent) {
    // Lists direct children only; a process started by a child is not included.
    std::vector<DWORD> children;
    for (const PROCESSENTRY32W& entry : Processes())
        if (entry.th32ParentProcessID == parent)
            children.push_back(entry.th32ProcessID);
    return children;
}

std::optional<std::vector<BYTE>> RegValue(const std::wstring& key, const std::wstring& name,
                                          DWORD flags, DWORD* type = nullptr) {
    // The 64-bit view, whatever the reader's own (RegGetValue's flag for it is Windows 10's).
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                      &opened) != ERROR_SUCCESS)
        return std::nullopt;
    // A null name selects the key's default value, which callers ask for with an empty string.
    const wchar_t* value = name.empty() ? nullptr : name.c_str();
    DWORD bytes = 0;
    std::optional<std::vector<BYTE>> data;
    // The first call, without a buffer, gets the size. `flags` limits the accepted types, so a
    // value of another type ends as nullopt.
    if (RegGetValueW(opened, nullptr, value, flags, type, nullptr, &bytes) == ERROR_SUCCESS) {
        data.emplace(bytes);
        // The second call sets `bytes` to the length really copied, which can be less than the
        // size first announced, so the buffer is trimmed to it.
        if (RegGetValueW(opened, nullptr, value, flags, type, data->data(), &bytes) == ERROR_SUCCESS)
            data->resize(bytes);
        else
            data.reset();
    }
    RegCloseKey(opened);
    return data;
}

} // namespace

std::wstring InstallFolder() {
    // Windows answers according to the bitness of the calling process: on 64-bit Windows a 32-bit
    // one gets the x86 folder. If the lookup fails, the path is just "\Backup".
    return KnownFolder(FOLDERID_ProgramFiles) + L"\\Backup";
}
std::wstring InstalledExe() {
    return InstallFolder() + L"\\Backup.exe";
}
std::wstring ArchiverFolder() {
    return KnownFolder(FOLDERID_ProgramFiles) + L"\\Backup\\Compactador";
}
std::wstring ArchiverFile() {
    return ArchiverFolder() + L"\\WinRar.exe";
}
std::wstring Shortcut() {
    // The Start menu folder shared by all users, not the current user's own.
    return KnownFolder(FOLDERID_CommonPrograms) + L"\\Backup.lnk";
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // The invalid value has all bits set, directory bit included, so without the first test a
    // missing path would count as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::string> FileBytes(const std::wstring& path) {
    std::ifstream file(path.c_str(), std::ios::binary);
    // A file that cannot be opened gives nullopt and an empty file gives an empty string, so
    // comparisons tell the two apart.
    if (!file)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    // Replaces existing content; binary mode keeps line endings as given.
    std::ofstream file(path.c_str(), std::ios::binary | std::ios::trunc);
    file << bytes;
    ASSERT_TRUE(file.good()) << testing::PrintToString(path);
}

std::string OtherProgram() {
    wchar_t system[MAX_PATH] = L"";
    GetSystemDirectoryW(system, MAX_PATH);
    // Notepad serves as a real program that is not the archiver. If it cannot be read the test
    // fails at the next check, but callers still get some bytes to work with.
    const std::optional<std::string> bytes = FileBytes(std::wstring(system) + L"\\notepad.exe");
    EXPECT_TRUE(bytes && bytes->size() > 1000);
    return bytes.value_or("MZ not our archiver");
}

// Takes the command line by value because CreateProcessW may write into the buffer it is given.
// The result is nullopt both when the process does not start and when it outlasts the limit, so
// comparing with an expected exit code fails in either case.
std::optional<DWORD> RunToEnd(std::wstring commandLine, DWORD* pid) {
    // The NUL handle must be inheritable, or the child could not use it as its standard input.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // Reading from NUL ends at once, so a child that asks for input does not wait for a key.
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &info);
    // The child has inherited its own copy, so this one can go whether or not the start succeeded.
    if (nul != INVALID_HANDLE_VALUE)
        CloseHandle(nul);
    if (!started)
        return std::nullopt;
    CloseHandle(info.hThread);
    if (pid)
        *pid = info.dwProcessId;
    std::optional<DWORD> code;
    if (WaitForSingleObject(info.hProcess, 60000) == WAIT_OBJECT_0) {
        DWORD exitCode = 0;
        GetExitCodeProcess(info.hProcess, &exitCode);
        code = exitCode;
    } else {
        // After 60 seconds the process is ended and given up to 5 more to disappear, so that it
        // does not disturb the next steps. Processes it started itself are not ended.
        TerminateProcess(info.hProcess, 1);
        WaitForSingleObject(info.hProcess, 5000);
    }
    CloseHandle(info.hProcess);
    return code;
}

std::optional<ParentProcess> ParentOf(DWORD pid) {
    // Both searches use one snapshot, so the process and its parent are seen at the same moment.
    const std::vector<PROCESSENTRY32W> processes = Processes();
    for (const PROCESSENTRY32W& entry : processes) {
        if (entry.th32ProcessID != pid)
            continue;
        for (const PROCESSENTRY32W& parent : processes)
            if (parent.th32ProcessID == entry.th32ParentProcessID)
                return ParentProcess{parent.th32ProcessID, parent.szExeFile};
        // The parent is no longer listed: its id is still known, but the name stays empty. An
        // unknown `pid` gives nullopt instead.
        return ParentProcess{entry.th32ParentProcessID, L""};
    }
    return std::nullopt;
}

std::optional<std::wstring> RegString(const std::wstring& key, const std::wstring& name) {
    const auto data = RegValue(key, name, RRF_RT_REG_SZ);
    if (!data)
        return std::nullopt;
    // RegGetValueW ensures that a string ends in a null, which this constructor relies on to find
    // the end.
    return std::wstring(reinterpret_cast<const wchar_t*>(data->data())); // stored with its null
}

std::optional<DWORD> RegDword(const std::wstring& key, const std::wstring& name) {
    const auto data = RegValue(key, name, RRF_RT_REG_DWORD);
    if (!data || data->size() != sizeof(DWORD))
        return std::nullopt;
    return *reinterpret_cast<const DWORD*>(data->data());
}

bool KeyExists(const std::wstring& key) {
    HKEY handle = nullptr;
    // Any failure to open counts as absent, a refused access included.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &handle) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

std::optional<KeySnapshot> SnapshotKey(const std::wstring& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &handle) !=
        ERROR_SUCCESS)
        return std::nullopt;
    KeySnapshot snapshot;
    for (DWORD i = 0;; ++i) {
        // Room for the longest value name the registry allows, 16383 characters, and its null.
        wchar_t name[16384];
        DWORD nameLength = 16384, type = 0, bytes = 0;
        // Called without a data buffer, to learn the size; any error, normally the end of the
        // list, stops the loop.
        if (RegEnumValueW(handle, i, name, &nameLength, nullptr, &type, nullptr, &bytes) !=
            ERROR_SUCCESS)
            break;
        std::vector<BYTE> data(bytes);
        // The call above replaced this with the name's length without its null. For "Path" it
        // would be 4, too small for the 5 characters the second call has to store.
        nameLength = 16384;
        RegEnumValueW(handle, i, name, &nameLength, nullptr, &type, data.data(), &bytes);
        // Values are filed by name, the default one under an empty name, with type and bytes, so a
        // change of either shows in a comparison.
        snapshot.values[name] = {type, data};
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = 256;
        if (RegEnumKeyExW(handle, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        // Only the names of subkeys are kept; a change inside a subkey does not show.
        snapshot.subkeys.push_back(name);
    }
    RegCloseKey(handle);
    return snapshot;
}

void WriteKey(const std::wstring& key, const std::map<std::wstring, std::wstring>& values) {
    HKEY handle = nullptr;
    // Opens the key if it already exists, and then values not named in `values` stay as they are.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0,
                              KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    // The stored size counts the final null: "x" takes two wide characters, 4 bytes.
    for (const auto& [name, value] : values)
        EXPECT_EQ(RegSetValueExW(handle, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    RegCloseKey(handle);
}

void PlaceOtherArchiver(const ExistingCase& c) {
    if (c.file) {
        ASSERT_EQ(SHCreateDirectoryExW(nullptr, kMarkerFolder.c_str(), nullptr), ERROR_SUCCESS);
        ASSERT_NO_FATAL_FAILURE(WriteFileBytes(kMarkerFile, OtherProgram()));
    }
    if (c.key) {
        // Without the file, the key names a program that this function does not create, so a
        // registration can be tested on its own.
        const std::wstring target =
            c.file ? kMarkerFile : std::wstring(L"C:\\Outro Compactador\\WinRar.exe");
        // The extra value makes the key distinctive: a run that rewrote it or dropped values would
        // show in a snapshot.
        ASSERT_NO_FATAL_FAILURE(WriteKey(
            kAppPathsKey, {{L"", target}, {L"Path", L"C:\\Outro Compactador"}, {L"Extra", L"x"}}));
    }
    // Checked in both directions, so a file or key left from earlier also fails a case that should
    // not have it.
    ASSERT_EQ(PathExists(kMarkerFile), c.file);
    ASSERT_EQ(KeyExists(kAppPathsKey), c.key);
}

void Install(const std::wstring& setup) {
    ASSERT_TRUE(PathExists(setup)) << testing::PrintToString(setup);
    // The quotes keep a path with blanks in one piece. A bad exit code is recorded without
    // stopping, so the check for the program still runs.
    EXPECT_EQ(RunToEnd(L"\"" + setup + L"\" /S"), std::optional<DWORD>(0));
    ASSERT_TRUE(PathExists(InstalledExe())) << testing::PrintToString(InstalledExe());
}

void ExpectArchiverInstalled() {
    // Compared inside EXPECT_TRUE so that a failure prints the message and not the bytes of two
    // programs.
    EXPECT_TRUE(FileBytes(ArchiverFile()) == FileBytes(wintest::HostPath(BACKUP_ARCHIVER_EXE)))
        << "the archiver is not the one built";
    EXPECT_EQ(RegString(kAppPathsKey, L""), std::optional<std::wstring>(ArchiverFile()));
    const std::optional<std::wstring> searchPath = RegString(kAppPathsKey, L"Path");
    // The "Path" value may be absent, but if present it must name the archiver's folder.
    EXPECT_TRUE(!searchPath || *searchPath == ArchiverFolder())
        << testing::PrintToString(searchPath.value_or(L""));
    EXPECT_TRUE(IsFolder(kMarkerFolder));
    // The marker folder must exist and yet hold no files.
    EXPECT_EQ(wintest::FilesIn(kMarkerFolder), std::vector<std::wstring>{});
}

void RunQuietUninstaller() {
    const std::optional<std::wstring> command = RegString(kUninstallKey, L"QuietUninstallString");
    ASSERT_TRUE(command);
    DWORD pid = 0;
    EXPECT_EQ(RunToEnd(*command, &pid), std::optional<DWORD>(0));
    // The uninstaller may pass its work to a child and end first, so its children are waited for
    // too. They are still found by its id, and one that can no longer be opened is skipped.
    for (DWORD child : ChildrenOf(pid)) {
        if (std::optional<wintest::Process> copy = wintest::Process::Open(child)) {
            EXPECT_TRUE(copy->WaitForExit(Ms(60000)));
        }
    }
}

void UninstallQuietly(const std::vector<std::wstring>& gone) {
    ASSERT_NO_FATAL_FAILURE(RunQuietUninstaller());
    // Gives the removal up to 30 seconds and does not report a timeout, so the caller must check
    // for itself what is gone.
    wintest::WaitUntil(
        [&] {
            for (const std::wstring& path : gone)
                if (PathExists(path))
                    return false;
            return !KeyExists(kUninstallKey);
        },
        Ms(30000));
}

} // namespace release
