// What the writer packs and how: the sources and the items listed below them, and the settings
// the format needs (threads, deflate level, the ZIP64 limits).
#pragma once

#include "core/FileSystem.h"
#include "core/zip/ZipRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace archiver {

struct Source {
    std::wstring path;   // full, as FileSystem::FullPath gives it, no trailing separator
    std::string zipName; // top entry name, UTF-8
    FileInfo info;
};

struct Item {
    std::uint32_t source = 0;
    std::wstring relative; // below the source, '\' separated; empty for the source itself
    bool directory = false;
    FileInfo info; // as listed
};

std::wstring ItemPath(const std::vector<Source>& sources, const Item& item);
std::string ItemZipName(const std::vector<Source>& sources, const Item& item);

struct ZipSettings {
    int threads = 0; // compression threads; 0 = one per processor (both capped)
    int level = 6;   // deflate level
    ZipLimits limits;
};

} // namespace archiver
