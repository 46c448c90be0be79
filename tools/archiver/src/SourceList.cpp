// Listing the sources: the command line's folders and files, then everything below each folder.
#include "SourceList.h"

#include "Failure.h"
#include "WinText.h"

#include <algorithm>

namespace archiver {

namespace {

uint64_t fileSize(const WIN32_FIND_DATAW& d) {
    return (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

void listFolder(const std::vector<Source>& sources, uint32_t source, const std::wstring& relative,
                std::vector<Item>& items, Progress& progress) {
    std::wstring folder =
        relative.empty() ? sources[source].path : sources[source].path + L"\\" + relative;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES)
            return;
        fail(ExitReadFailed, L"could not read the folder \"" + displayPath(folder) + L"\": " +
                                 systemMessage(error));
    }
    std::vector<WIN32_FIND_DATAW> entries;
    do {
        if (wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L"..") != 0)
            entries.push_back(data);
    } while (FindNextFileW(find, &data));
    DWORD error = GetLastError();
    FindClose(find);
    if (error != ERROR_NO_MORE_FILES)
        fail(ExitReadFailed, L"could not read the folder \"" + displayPath(folder) + L"\": " +
                                 systemMessage(error));
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return wcscmp(a.cFileName, b.cFileName) < 0; });
    for (const auto& e : entries) {
        if (progress.cancel)
            fail(ExitCancelled, L"cancelled");
        Item item;
        item.source = source;
        item.relative = relative.empty() ? e.cFileName : relative + L"\\" + e.cFileName;
        item.directory = (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        item.size = item.directory ? 0 : fileSize(e);
        item.modified = e.ftLastWriteTime;
        item.attributes = e.dwFileAttributes;
        items.push_back(item);
        if (item.directory) {
            // A junction or link is kept as a folder entry; following it could loop. The local
            // copy is passed, not items.back(), which moves as the list grows.
            if (!(e.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                listFolder(sources, source, item.relative, items, progress);
        } else {
            progress.totalBytes += item.size;
            ++progress.filesListed;
        }
    }
}

} // namespace

std::wstring itemPath(const std::vector<Source>& sources, const Item& item) {
    const std::wstring& root = sources[item.source].path;
    return item.relative.empty() ? root : root + L"\\" + item.relative;
}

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
            DWORD error = path.empty() ? ERROR_INVALID_NAME : GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                error == ERROR_BAD_NETPATH || error == ERROR_INVALID_NAME)
                fail(ExitSourceMissing,
                     L"the folder or file to add does not exist: \"" + given + L"\"");
            fail(ExitReadFailed, L"could not read \"" + given + L"\": " + systemMessage(error));
        }
        Source s;
        s.info = data;
        s.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (s.directory && path.back() == L'\\')
            path.pop_back(); // a drive root: "\\?\D:" + "\" + name below it
        s.path = path;
        size_t cut = path.find_last_of(L"\\/");
        std::wstring name = path.substr(cut + 1);
        if (!name.empty() && name.back() == L':')
            name.pop_back(); // "D:" is stored as "D"
        // Two sources with the same last name get distinct top entries.
        std::string zipName = toUtf8(name);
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

std::vector<Item> listSources(const std::vector<Source>& sources, Progress& progress) {
    std::vector<Item> items;
    for (uint32_t s = 0; s < sources.size(); ++s) {
        const WIN32_FILE_ATTRIBUTE_DATA& data = sources[s].info;
        Item root;
        root.source = s;
        root.directory = sources[s].directory;
        root.size = root.directory
                        ? 0
                        : (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        root.modified = data.ftLastWriteTime;
        root.attributes = data.dwFileAttributes;
        items.push_back(root);
        if (root.directory) {
            listFolder(sources, s, L"", items, progress);
        } else {
            progress.totalBytes += root.size;
            ++progress.filesListed;
        }
    }
    progress.listing = false;
    return items;
}

} // namespace archiver
