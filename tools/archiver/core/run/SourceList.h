// The sources named on the command line and every folder and file below them, in stored order,
// with the rules of what is left out and why.
#pragma once

#include "core/FileSystem.h"
#include "core/zip/Packing.h"
#include "core/run/Options.h"
#include "core/Outcome.h"
#include "core/Progress.h"

#include <functional>
#include <string>
#include <vector>

namespace archiver {

// Checks that every source exists and gives each a distinct top entry name; throws a Failure.
std::vector<Source> ResolveSources(const Options& options, FileSystem& files,
                                   const ErrorText& errorText);

// The archive's folder, to be left out of any source that holds it; when a source is that folder
// itself, the earlier archives in it (named as this run names its archive) are left out instead.
struct Exclusion {
    bool known = false;
    FolderId folder;
    std::vector<FolderId> ancestors; // its parent, the parent's parent, ... up to the root
    std::wstring archivePrefix;      // the archive argument's file part
    std::wstring dateFormat;         // the -ag format, empty without -ag
};
// `archiveFolder` is full, with or without its trailing separator.
Exclusion ExclusionFor(const std::wstring& archiveFolder, FileSystem& files);

struct Listing {
    std::vector<Item> items;
    std::vector<LeftOut> leftOut; // folders that could not be read, names that cannot be stored
    std::wstring excluded;        // the archive's folder, when a source holds it
    std::vector<std::wstring> earlierArchives; // left out of a source that is the archive's folder
};

// Every source and everything below it, folders before their contents, names sorted; without
// the archive's folder and the archiver's temporary files. Links to folders are stored as
// folders and not followed. Throws a Failure when cancelled.
Listing ListSources(const std::vector<Source>& sources, const Exclusion& exclusion,
                    FileSystem& files, const ErrorText& errorText, Progress& progress);

} // namespace archiver
