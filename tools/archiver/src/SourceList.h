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

// Every source and everything below it, folders before their contents, names sorted.
std::vector<Item> listSources(const std::vector<Source>& sources, Progress& progress);

} // namespace archiver
