// Listing the sources: the command line's folders and files, then everything below each folder.
#include "core/run/SourceList.h"

#include "core/ArchiveName.h"
#include "core/Checkpoint.h"
#include "core/run/History.h"
#include "core/space/Space.h"
#include "core/Text.h"
#include "core/zip/ZipRecords.h"

#include <algorithm>

namespace archiver {

namespace {

// Walks the folders depth first and adds to the caller's listing and progress as it goes. It holds
// only references, so all that is passed in must outlive it.
class Lister {
public:
    Lister(const std::vector<Source>& sources, const Exclusion& exclusion, FileSystem& files,
           const ErrorText& errorText, Progress& progress, Listing& listing)
        : sources_(sources), exclusion_(exclusion), files_(files), errorText_(errorText),
          progress_(progress), listing_(listing) {}

    void CannotList(const std::wstring& folder, SystemError error) {
        listing_.leftOut.push_back(
            {DisplayPath(folder), LeftOut::CannotList, error, errorText_(error)});
    }

    // Lists what is below a folder; false if the folder itself could not be read.
    bool ListFolder(std::uint32_t source, const std::wstring& relative, bool holdsArchiveFolder,
                    bool isArchiveFolder = false) {
        // The source path must not end in a separator, since one is added here; ResolveSources
        // removes it even from a drive root.
        std::wstring folder =
            relative.empty() ? sources_[source].path : sources_[source].path + L"\\" + relative;
        std::vector<FolderEntry> entries;
        SystemError error = files_.List(folder, entries);
        // These two errors mean that the folder has nothing in it, not that it failed, so its own
        // entry is kept.
        if (error == errors::FileNotFound || error == errors::NoMoreFiles)
            return true;
        if (error != 0) {
            CannotList(folder, error);
            // Returned before anything is added below this folder, which lets the caller drop the
            // folder's entry by removing a single item.
            return false;
        }
        // Gives the items an order that does not depend on how the file system returns them.
        std::sort(entries.begin(), entries.end(),
                  [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
        for (const FolderEntry& e : entries) {
            // Checked for every entry, so a cancel takes effect even inside a huge folder; the
            // exception leaves all levels of the walk at once.
            if (progress_.cancel)
                throw failed::Cancelled();
            Item item;
            item.source = source;
            item.relative = relative.empty() ? e.name : relative + L"\\" + e.name;
            item.directory = e.info.IsDirectory();
            item.info = e.info;
            if (item.directory)
                item.info.size = 0;
            std::wstring path = ItemPath(sources_, item);
            // Applies in every folder, not just the archive's, and leaves no note in the left-out
            // list.
            if (!item.directory &&
                (IsTemporaryName(e.name) || files_.SameName(e.name, FolderLockName)))
                continue; // another run's archive in the making, its lock, or a killed run's
                          // remains
            if (!item.directory && isArchiveFolder && files_.SameName(e.name, HistoryFileName))
                continue; // the history of the backups made here
            // Only true for a source that is itself the archive's folder, since the recursive call
            // leaves the flag false. The earlier archives are set aside by path instead of being
            // packed into the new one.
            if (!item.directory && isArchiveFolder &&
                IsArchiveNameFor(e.name, exclusion_.archivePrefix, exclusion_.dateFormat)) {
                listing_.earlierArchives.push_back(DisplayPath(path));
                continue;
            }
            // Tested before the ZIP name is built, because half a surrogate pair has no UTF-8
            // form. A folder refused here or just below is not entered, so its contents are left
            // out with it under one line.
            if (!PairedSurrogates(item.relative)) {
                listing_.leftOut.push_back({DisplayPath(path), LeftOut::NameInvalid, 0, {}});
                continue;
            }
            if (!NameFits(ItemZipName(sources_, item))) {
                listing_.leftOut.push_back({DisplayPath(path), LeftOut::NameTooLong, 0, {}});
                continue;
            }
            bool holds = false;
            if (item.directory && holdsArchiveFolder) {
                // Only the folders on the way down to the archive's folder are opened to learn
                // their identity.
                FolderId id;
                if (files_.Identity(path, id)) {
                    // Compared by identity, not by path, so the archive's folder is recognised
                    // under another spelling too. It is skipped with everything in it.
                    if (id == exclusion_.folder) {
                        listing_.excluded = DisplayPath(path);
                        continue;
                    }
                    holds = std::find(exclusion_.ancestors.begin(), exclusion_.ancestors.end(),
                                      id) != exclusion_.ancestors.end();
                }
            }
            // Added before the descent, so a folder stands ahead of its contents in the list.
            Items().push_back(item);
            if (item.directory) {
                // A junction or link is kept as a folder entry; following it could loop. The
                // local copy is passed, not items.back(), which moves as the list grows.
                if (!e.info.IsLink()) {
                    // A position, not an iterator or reference, because the descent can grow the
                    // vector and move its elements.
                    std::size_t at = Items().size() - 1;
                    if (!ListFolder(source, item.relative, holds))
                        Items().erase(Items().begin() + static_cast<std::ptrdiff_t>(at));
                }
            } else {
                progress_.totalBytes += item.info.size;
                ++progress_.filesListed;
                if (progress_.filesListed == 2)
                    Pass(Checkpoint::Listing);
            }
        }
        return true;
    }

private:
    std::vector<Item>& Items() { return listing_.items; }

    const std::vector<Source>& sources_;
    const Exclusion& exclusion_;
    FileSystem& files_;
    const ErrorText& errorText_;
    Progress& progress_;
    Listing& listing_;
};

} // namespace

// Collects the identities of the archive's folder and of the folders above it, nearest first. If
// the folder itself cannot be identified, known stays false and ListSources then excludes no
// folder.
Exclusion ExclusionFor(const std::wstring& archiveFolder, FileSystem& files) {
    Exclusion e;
    std::wstring path = archiveFolder;
    while (path.size() > 1 && path.back() == L'\\')
        path.pop_back();
    if (!files.Identity(path, e.folder))
        return e;
    e.known = true;
    // From "\\?\C:\Backups\Daily" the steps are "\\?\C:\Backups" and then "\\?\C:\", where the
    // closing separator ends the loop. A cut below 4 would fall inside the "\\?\" prefix.
    for (;;) {
        std::size_t cut = path.find_last_of(L'\\');
        if (cut == std::wstring::npos || cut < 4)
            break;
        std::wstring parent = path.substr(0, cut);
        if (!parent.empty() && parent.back() == L':')
            parent += L'\\'; // "\\?\C:" is the drive, "\\?\C:\" its root folder
        FolderId id;
        // An ancestor that cannot be identified ends the climb, but those already found are kept.
        if (!files.Identity(parent, id))
            break;
        e.ancestors.push_back(id);
        if (parent.back() == L'\\')
            break;
        path = parent;
    }
    return e;
}

// A source named on the command line that cannot be found or read stops the run with an exception,
// unlike a file met during listing, which is only noted as left out.
std::vector<Source> ResolveSources(const Options& options, FileSystem& files,
                                   const ErrorText& errorText) {
    std::vector<Source> sources;
    for (const std::wstring& given : options.sources) {
        std::wstring path = files.FullPath(given);
        // "D:\Dados\" and "D:\Dados" name the same folder; a drive root keeps its separator.
        while (path.size() > 7 && (path.back() == L'\\' || path.back() == L'/') &&
               path[path.size() - 2] != L':')
            path.pop_back();
        FileInfo info;
        // An empty path is given an error here without asking the file system, and is reported as
        // a missing source.
        SystemError error = path.empty() ? errors::InvalidName : files.Describe(path, info);
        if (error != 0) {
            if (error == errors::FileNotFound || error == errors::PathNotFound ||
                error == errors::BadNetPath || error == errors::InvalidName)
                throw failed::SourceMissing(given);
            throw failed::SourceUnreadable(given, errorText(error));
        }
        Source s;
        s.info = info;
        if (info.IsDirectory())
            s.info.size = 0;
        if (info.IsDirectory() && path.back() == L'\\')
            path.pop_back(); // a drive root: "\\?\D:" + "\" + name below it
        s.path = path;
        std::size_t cut = path.find_last_of(L"\\/");
        std::wstring name = path.substr(cut + 1);
        if (!name.empty() && name.back() == L':')
            name.pop_back(); // "D:" is stored as "D"
        // Two sources with the same last name get distinct top entries.
        std::string zipName = ToUtf8(name);
        // "D:\Dados" and "E:\Dados" become "Dados" and "Dados (2)". The loop goes on because the
        // numbered name may itself be taken by another source, and SameName decides, so that names
        // the file system holds equal do not both get in.
        for (int n = 2;; ++n) {
            bool taken = std::any_of(sources.begin(), sources.end(), [&](const Source& o) {
                return files.SameName(FromUtf8(o.zipName), FromUtf8(zipName));
            });
            if (!taken)
                break;
            zipName = ToUtf8(name) + " (" + std::to_string(n) + ")";
        }
        s.zipName = zipName;
        sources.push_back(s);
    }
    return sources;
}

// Each source starts with a root item whose relative path is empty, followed by what the walk
// finds below it.
Listing ListSources(const std::vector<Source>& sources, const Exclusion& exclusion,
                    FileSystem& files, const ErrorText& errorText, Progress& progress) {
    Listing listing;
    Lister lister(sources, exclusion, files, errorText, progress, listing);
    for (std::uint32_t s = 0; s < sources.size(); ++s) {
        Item root;
        root.source = s;
        root.directory = sources[s].info.IsDirectory();
        root.info = sources[s].info;
        listing.items.push_back(root);
        if (root.directory) {
            bool holds = false, isArchiveFolder = false;
            FolderId id;
            if (exclusion.known && files.Identity(sources[s].path, id)) {
                holds = std::find(exclusion.ancestors.begin(), exclusion.ancestors.end(), id) !=
                        exclusion.ancestors.end();
                // A source that is the archive's folder is still listed, without its earlier
                // archives and history; met below another source, the same folder is skipped
                // whole.
                isArchiveFolder = id == exclusion.folder;
            }
            // The result is not used: the root's entry stays even when the folder cannot be read,
            // and ListFolder has already noted the failure.
            lister.ListFolder(s, L"", holds, isArchiveFolder);
        } else {
            progress.totalBytes += root.info.size;
            ++progress.filesListed;
        }
    }
    // Reached only when every source has been walked, so the totals are final by then; a cancel
    // throws past this line.
    progress.listing = false;
    return listing;
}

} // namespace archiver
