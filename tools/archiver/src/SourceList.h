// The sources named on the command line and every folder and file below them, in stored order.
#pragma once

#include "Archiver.h"
#include "Options.h"

#include <windows.h>

#include <string>
#include <vector>

namespace archiver {

struct Source {
    std::wstring path;   // \\?\ form
    std::string zipName; // top entry name, UTF-8
    bool directory = false;
    WIN32_FILE_ATTRIBUTE_DATA info{};
};

struct Item {
    uint32_t source = 0;
    std::wstring relative; // below the source, '\' separated; empty for the source itself
    bool directory = false;
    uint64_t size = 0;
    FILETIME modified{};
    DWORD attributes = 0;
};

std::wstring itemPath(const std::vector<Source>& sources, const Item& item);
std::string itemZipName(const std::vector<Source>& sources, const Item& item);

// Checks that every source exists and gives each a distinct top entry name.
std::vector<Source> resolveSources(const Options& options);

// A folder's identity: the same whatever the spelling of its path (case, short names, "\\?\",
// trailing separators, "..").
struct FolderId {
    DWORD volume = 0;
    uint64_t index = 0;
    bool operator==(const FolderId& o) const { return volume == o.volume && index == o.index; }
};
bool folderId(const std::wstring& path, FolderId& id);

// The archive's folder, to be left out of any source that holds it; when a source is that folder
// itself, the earlier archives in it (named as this run names its archive) are left out instead.
struct Exclusion {
    bool known = false;
    FolderId folder;
    std::vector<FolderId> ancestors; // its parent, the parent's parent, ... up to the root
    std::wstring archivePrefix;      // the archive argument's file part
    std::wstring dateFormat;         // the -ag format, empty without -ag
};
Exclusion exclusionFor(const std::wstring& archiveFolder);

// Whether a file name is that of the archiver's own temporary file: "~<name>.<pid>-<n>.tmp".
bool isTemporaryName(const std::wstring& fileName);

struct Listing {
    std::vector<Item> items;
    std::vector<LeftOut> leftOut; // folders that could not be read, names that cannot be stored
    std::wstring excluded;        // the archive's folder, when a source holds it
    std::vector<std::wstring> earlierArchives; // left out of a source that is the archive's folder
};

// Every source and everything below it, folders before their contents, names sorted; without
// the archive's folder and the archiver's temporary files.
Listing listSources(const std::vector<Source>& sources, const Exclusion& exclusion,
                    const RunSettings& settings, Progress& progress);

} // namespace archiver
