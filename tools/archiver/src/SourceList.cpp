// Listing the sources: the command line's folders and files, then everything below each folder.
#include "SourceList.h"

#include "ArchiveName.h"
#include "Failure.h"
#include "WinText.h"
#include "core/History.h"
#include "windows/FolderLock.h"

#include <algorithm>
#include <cwctype>

namespace archiver {

namespace {

// The high half is widened before the shift, since shifting a 32-bit DWORD by 32 is undefined.
// High 1 and low 5 give 4294967301.
uint64_t fileSize(const WIN32_FIND_DATAW& d) {
    return (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

// True when each high surrogate is followed at once by a low one and no low one stands alone.
// Windows file names may break this rule, but such a name has no UTF-8 form: toUtf8 would replace
// the stray half, and two different names could end up as the same entry.
bool pairedSurrogates(const std::wstring& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        wchar_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF)
                return false;
            // Steps over the low half just checked; the next pass would otherwise reject it as
            // standing alone.
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// Walks one source at a time, depth first, appending to a Listing shared by the whole recursion.
// It keeps references only, so the constructor's arguments must outlive it.
class Lister {
public:
    Lister(const std::vector<Source>& sources, const Exclusion& exclusion,
           const RunSettings& settings, Progress& progress, Listing& listing)
        : sources_(sources), exclusion_(exclusion), settings_(settings), progress_(progress),
          listing_(listing) {}

    // Lists what is below a folder; false if the folder itself could not be read.
    bool listFolder(uint32_t source, const std::wstring& relative, bool holdsArchiveFolder,
                    bool isArchiveFolder = false) {
        std::wstring folder =
            relative.empty() ? sources_[source].path : sources_[source].path + L"\\" + relative;
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (find == INVALID_HANDLE_VALUE) {
            // Read at once, before another call can replace the thread's last error.
            DWORD error = GetLastError();
            // A drive root has no "." and ".." entries, so an empty one makes the search itself
            // fail. That counts as a folder read in full, with nothing in it.
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES)
                return true;
            listing_.leftOut.push_back({displayPath(folder), LeftOut::CannotList, error});
            return false;
        }
        // The folder is read whole and its search handle closed before going deeper: sorting needs
        // all the names, and a deep tree then holds no chain of open handles.
        std::vector<WIN32_FIND_DATAW> entries;
        do {
            if (wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L"..") != 0)
                entries.push_back(data);
        } while (FindNextFileW(find, &data));
        // Taken before FindClose, which may overwrite it.
        DWORD error = GetLastError();
        FindClose(find);
        // FindNextFileW returns zero both at the end and on failure; only this code tells them
        // apart. After a failure the names gathered so far are dropped, so a partly read folder is
        // not stored as if complete.
        if (error != ERROR_NO_MORE_FILES) {
            listing_.leftOut.push_back({displayPath(folder), LeftOut::CannotList, error});
            return false;
        }
        // Compares code units, so the order does not depend on the locale or the file system: "B"
        // comes before "a".
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return wcscmp(a.cFileName, b.cFileName) < 0;
        });
        for (const auto& e : entries) {
            if (progress_.cancel)
                fail(ExitCancelled, L"cancelled", L"cancelado");
            Item item;
            item.source = source;
            item.relative = relative.empty() ? e.cFileName : relative + L"\\" + e.cFileName;
            item.directory = (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            item.size = item.directory ? 0 : fileSize(e);
            item.modified = e.ftLastWriteTime;
            item.attributes = e.dwFileAttributes;
            std::wstring path = itemPath(sources_, item);
            // Applies at any depth, and leaves no trace in leftOut or in the totals.
            if (!item.directory && (isTemporaryName(e.cFileName) || IsFolderLockName(e.cFileName)))
                continue; // another run's archive in the making, or a killed run's remains
            // Holds only directly inside the archive's folder: the recursive call below leaves
            // isArchiveFolder false, so a file of the same name deeper down is listed like the
            // others.
            if (!item.directory && isArchiveFolder &&
                CompareStringOrdinal(e.cFileName, -1, HistoryFileName, -1, TRUE) == CSTR_EQUAL)
                continue; // the history of the backups made here
            if (!item.directory && isArchiveFolder &&
                isArchiveNameFor(e.cFileName, exclusion_.archivePrefix, exclusion_.dateFormat)) {
                listing_.earlierArchives.push_back(displayPath(path));
                continue;
            }
            // Must come before itemZipName, which converts the name to UTF-8.
            if (!pairedSurrogates(item.relative)) {
                listing_.leftOut.push_back({displayPath(path), LeftOut::NameInvalid, 0});
                continue;
            }
            // Tests the whole entry name, with the source's top name and a folder's final "/".
            // Skipping a folder here also skips everything below it.
            if (!nameFits(itemZipName(sources_, item))) {
                listing_.leftOut.push_back({displayPath(path), LeftOut::NameTooLong, 0});
                continue;
            }
            bool holds = false;
            if (item.directory && holdsArchiveFolder) {
                // Only the folders on the way down to the archive's folder are opened to learn
                // their identity.
                FolderId id;
                if (folderId(path, id)) {
                    // Identities are compared, not paths. With the archive in D:\a\b\out and D:\a
                    // as source, b is found among the ancestors and passes holds = true down;
                    // inside b, out matches and is skipped. Siblings of b get false, so nothing
                    // below them is opened for this test.
                    if (id == exclusion_.folder) {
                        listing_.excluded = displayPath(path);
                        continue;
                    }
                    holds = std::find(exclusion_.ancestors.begin(), exclusion_.ancestors.end(),
                                      id) != exclusion_.ancestors.end();
                }
            }
            // Added before the recursion, so that a folder precedes its contents.
            items().push_back(item);
            if (item.directory) {
                // A junction or link is kept as a folder entry; following it could loop. The
                // local copy is passed, not items.back(), which moves as the list grows.
                if (!(e.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                    // An index, because the recursion may reallocate the vector. listFolder
                    // returns false only before it adds items, so the folder is then still the
                    // last one and erasing it removes nothing else.
                    size_t at = items().size() - 1;
                    if (!listFolder(source, item.relative, holds))
                        items().erase(items().begin() + static_cast<ptrdiff_t>(at));
                }
            } else {
                progress_.totalBytes += item.size;
                ++progress_.filesListed;
                if (progress_.filesListed == 2)
                    crashPoint(settings_, L"kill-listing");
            }
        }
        return true;
    }

private:
    std::vector<Item>& items() { return listing_.items; }

    const std::vector<Source>& sources_;
    const Exclusion& exclusion_;
    const RunSettings& settings_;
    Progress& progress_;
    Listing& listing_;
};

} // namespace

// Fills id only on success. Zero access rights are enough to query the identity, and
// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder. A junction gives the identity
// of its target, since the open follows it.
bool folderId(const std::wstring& path, FolderId& id) {
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok)
        return false;
    id.volume = info.dwVolumeSerialNumber;
    id.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

// If the folder cannot be opened, known stays false and listSources compares no identities.
// archivePrefix and dateFormat are left empty here, yet listFolder needs them to recognise earlier
// archives.
Exclusion exclusionFor(const std::wstring& archiveFolder) {
    Exclusion e;
    std::wstring path = archiveFolder;
    // With a trailing separator left on, the first cut below would give the folder itself as its
    // own parent.
    while (path.size() > 1 && path.back() == L'\\')
        path.pop_back();
    if (!folderId(path, e.folder))
        return e;
    e.known = true;
    // Climbs one level per pass: "\\?\C:\a\b" gives "\\?\C:\a", then "\\?\C:", which becomes
    // "\\?\C:\" and ends the loop.
    for (;;) {
        size_t cut = path.find_last_of(L'\\');
        // The prefix "\\?\" fills positions 0 to 3, so a separator found there belongs to the
        // prefix, not to a folder.
        if (cut == std::wstring::npos || cut < 4)
            break;
        std::wstring parent = path.substr(0, cut);
        if (!parent.empty() && parent.back() == L':')
            parent += L'\\'; // "\\?\C:" is the drive, "\\?\C:\" its root folder
        FolderId id;
        // A network path normally ends here: above the share, "\\?\UNC\server" does not open as a
        // folder.
        if (!folderId(parent, id))
            break;
        e.ancestors.push_back(id);
        if (parent.back() == L'\\')
            break;
        path = parent;
    }
    return e;
}

bool isTemporaryName(const std::wstring& name) {
    // "~" name "." digits "-" digits ".tmp"
    if (name.size() < 9 || name[0] != L'~' ||
        CompareStringOrdinal(name.c_str() + name.size() - 4, 4, L".tmp", 4, TRUE) != CSTR_EQUAL)
        return false;
    // Scans from the right, because the name in the middle may itself hold dots, dashes and
    // digits. In "~a.1-2.tmp" it passes "2", finds "-", passes "1" and finds "."; "~a.-2.tmp"
    // fails for want of digits before the dash.
    size_t i = name.size() - 4, digits = 0;
    while (i > 0 && iswdigit(name[i - 1]))
        --i, ++digits;
    if (digits == 0 || i == 0 || name[i - 1] != L'-')
        return false;
    --i;
    digits = 0;
    while (i > 0 && iswdigit(name[i - 1]))
        --i, ++digits;
    return digits > 0 && i > 1 && name[i - 1] == L'.';
}

std::wstring itemPath(const std::vector<Source>& sources, const Item& item) {
    const std::wstring& root = sources[item.source].path;
    return item.relative.empty() ? root : root + L"\\" + item.relative;
}

// For a source stored as "Dados", the file a\b.txt becomes "Dados/a/b.txt" and the folder a
// becomes "Dados/a/"; the final "/" is how ZIP marks a folder. Replacing bytes after the
// conversion is sound, as UTF-8 never uses the backslash byte inside a longer character.
std::string itemZipName(const std::vector<Source>& sources, const Item& item) {
    std::string name = sources[item.source].zipName;
    if (!item.relative.empty()) {
        std::string rel = toUtf8(item.relative);
        std::replace(rel.begin(), rel.end(), '\\', '/');
        name += "/" + rel;
    }
    if (item.directory)
        name += "/";
    return name;
}

// Keeps the order of the command line; a position in the result is what Item::source refers to. A
// source that cannot be examined is reported through fail, not added to leftOut.
std::vector<Source> resolveSources(const Options& options) {
    std::vector<Source> sources;
    for (const std::wstring& given : options.sources) {
        std::wstring path = extendedPath(given);
        // "D:\Dados\" and "D:\Dados" name the same folder; a drive root keeps its separator.
        while (path.size() > 7 && (path.back() == L'\\' || path.back() == L'/') &&
               path[path.size() - 2] != L':')
            path.pop_back();
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (path.empty() || !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
            // extendedPath returns an empty string when it cannot resolve the path, so a fixed
            // code stands in and the source is reported as missing.
            DWORD error = path.empty() ? ERROR_INVALID_NAME : GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                error == ERROR_BAD_NETPATH || error == ERROR_INVALID_NAME)
                fail(ExitSourceMissing,
                     L"the folder or file to add does not exist: \"" + given + L"\"",
                     L"a pasta ou arquivo a guardar não existe: \"" + given + L"\"");
            fail(ExitReadFailed, L"could not read \"" + given + L"\": " + systemMessage(error),
                 L"não foi possível ler \"" + given + L"\": " + systemMessage(error));
        }
        Source s;
        s.info = data;
        s.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // Done only after the attributes were read, because without its separator the path names
        // the drive rather than its root folder.
        if (s.directory && path.back() == L'\\')
            path.pop_back(); // a drive root: "\\?\D:" + "\" + name below it
        s.path = path;
        size_t cut = path.find_last_of(L"\\/");
        std::wstring name = path.substr(cut + 1);
        if (!name.empty() && name.back() == L':')
            name.pop_back(); // "D:" is stored as "D"
        // Two sources with the same last name get distinct top entries.
        std::string zipName = toUtf8(name);
        // Names are compared ignoring case, as Windows would extract "Dados" and "dados" into one
        // folder. Sources ending in Dados, Dados and dados become "Dados", "Dados (2)" and "dados
        // (3)": the number is added to the plain name each time, not to the previous attempt.
        for (int n = 2;; ++n) {
            bool taken = std::any_of(sources.begin(), sources.end(), [&](const Source& o) {
                return CompareStringOrdinal(fromUtf8(o.zipName).c_str(), -1,
                                            fromUtf8(zipName).c_str(), -1, TRUE) == CSTR_EQUAL;
            });
            if (!taken)
                break;
            zipName = toUtf8(name) + " (" + std::to_string(n) + ")";
        }
        s.zipName = zipName;
        sources.push_back(s);
    }
    return sources;
}

Listing listSources(const std::vector<Source>& sources, const Exclusion& exclusion,
                    const RunSettings& settings, Progress& progress) {
    Listing listing;
    Lister lister(sources, exclusion, settings, progress, listing);
    for (uint32_t s = 0; s < sources.size(); ++s) {
        // Reuses what resolveSources read, so the source is not queried again for its size and
        // time.
        const WIN32_FILE_ATTRIBUTE_DATA& data = sources[s].info;
        Item root;
        root.source = s;
        root.directory = sources[s].directory;
        root.size = root.directory
                        ? 0
                        : (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        root.modified = data.ftLastWriteTime;
        root.attributes = data.dwFileAttributes;
        listing.items.push_back(root);
        if (root.directory) {
            bool holds = false, isArchiveFolder = false;
            FolderId id;
            // The source itself may be the archive's folder or one of its ancestors. These two
            // flags start the walk; without them listFolder would not look for the archive's
            // folder or for earlier archives.
            if (exclusion.known && folderId(sources[s].path, id)) {
                holds = std::find(exclusion.ancestors.begin(), exclusion.ancestors.end(), id) !=
                        exclusion.ancestors.end();
                isArchiveFolder = id == exclusion.folder;
            }
            // The result is not used: a source folder that cannot be read keeps its own item, and
            // leftOut records the failure.
            lister.listFolder(s, L"", holds, isArchiveFolder);
        } else {
            progress.totalBytes += root.size;
            ++progress.filesListed;
        }
    }
    // Cleared last, once the totals cover all the sources.
    progress.listing = false;
    return listing;
}

} // namespace archiver
