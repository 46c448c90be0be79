/*
 * Implements the in-memory file system and destination folder that the archiver tests run against.
 * Source paths are reduced by Key to one form before a node is looked up, while destination files
 * are found by their exact path string. Open hands out a FakeFile that refers to its node, and
 * Create and OpenArchive hand out objects that refer to the FakeDestination, so these owners must
 * outlive what they hand out. Free space is worked out from the bytes held in the destination's
 * map, so an append or a deletion shows in the next query.
 */
#include "FakeFileSystem.h"
#include "MemoryBytes.h"

#include "core/run/History.h"

#include <algorithm>
#include <cstring>

namespace archiver::fake {

namespace {

std::wstring Key(std::wstring path) {
    if (path.compare(0, 4, L"\\\\?\\") == 0)
        path = path.substr(4);
    // Stops at three characters so that a drive's root keeps its backslash.
    while (path.size() > 3 && path.back() == L'\\')
        path.pop_back();
    for (wchar_t& c : path)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return path;
}

// The metadata is copied when the file is opened, but the content is read from the node itself. A
// later change to the node therefore shows in the bytes read and not in Info().
class FakeFile : public SourceFile {
public:
    FakeFile(const FakeFileSystem::Node& node) : info_(node.info), node_(node) {}
    const FileInfo& Info() const override { return info_; }
    SystemError Read(std::uint8_t* buffer, std::size_t length, std::size_t& got) override {
        // Open sets the flag after building this object, so it has to be read from the node at
        // each call.
        const std::string& data = node_.changes ? node_.changedContent : node_.content;
        // The end of the file is told by a count of 0, not by an error: 5 bytes read through a
        // buffer of 4 give 4, then 1, then 0.
        got = at_ < data.size() ? std::min(length, data.size() - at_) : 0;
        std::memcpy(buffer, data.data() + at_, got);
        at_ += got;
        return 0;
    }
    bool ChangedSinceOpen() override { return node_.changes; }

private:
    FileInfo info_;
    const FakeFileSystem::Node& node_;
    std::size_t at_ = 0;
};

// An archive being written. It is an entry in the destination's map from construction on, and the
// destructor erases it unless KeepAs succeeded, so an abandoned run leaves nothing behind.
class MemoryFile : public ArchiveFile {
public:
    MemoryFile(FakeDestination& folder, std::wstring path)
        : folder_(folder), path_(std::move(path)) {
        // Creates the empty entry that Bytes() relies on, since at() throws for a missing key.
        folder_.files[path_];
    }
    ~MemoryFile() override {
        if (!kept_)
            folder_.files.erase(path_);
    }
    std::uint64_t Size() const override { return Bytes().size(); }
    void Append(const void* data, std::size_t length) override {
        // Checked before anything is added, so a refused write leaves the file as it was. Used()
        // counts this file too: with room for 100 and 90 used, 10 more bytes fit and 11 throw.
        if (folder_.Used() + length > folder_.room)
            throw WriteError{errors::DiskFull};
        Bytes().append(static_cast<const char*>(data), length);
    }
    void Overwrite(std::uint64_t offset, const void* data, std::size_t length) override {
        // The size stays the same only while the range lies inside the file; an offset past the
        // end throws std::out_of_range.
        Bytes().replace(offset, length, static_cast<const char*>(data), length);
    }
    void Truncate(std::uint64_t size) override { Bytes().resize(size); }
    void Flush() override {}
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t length) override {
        return ReadFromString(Bytes(), offset, buffer, length);
    }
    // The folder is joined to the name as it stands, so it must end with a backslash. A taken name
    // changes nothing, and the caller can try another.
    SystemError KeepAs(const std::wstring& folder, const std::wstring& name) override {
        std::wstring target = folder + name;
        if (folder_.files.count(target))
            return errors::AlreadyExists;
        // Bytes() looks the file up by path_, so the content must be moved out before the old
        // entry is erased and path_ takes the new name.
        folder_.files[target] = std::move(Bytes());
        folder_.files.erase(path_);
        path_ = target;
        kept_ = true;
        return 0;
    }

private:
    std::string& Bytes() const { return folder_.files.at(path_); }
    FakeDestination& folder_;
    std::wstring path_;
    bool kept_ = false;
};

// Holds a path, not the content: each call looks the file up again, so it sees replaced content,
// and Size() and ReadAt() throw once the file is gone.
class MemoryArchive : public StoredArchive {
public:
    MemoryArchive(FakeDestination& folder, std::wstring path)
        : folder_(folder), path_(std::move(path)) {}
    std::uint64_t Size() const override { return folder_.files.at(path_).size(); }
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t length) override {
        // Called before the lookup, so a hook that alters the file affects this very read.
        if (folder_.archiveRead)
            folder_.archiveRead(path_, offset);
        return ReadFromString(folder_.files.at(path_), offset, buffer, length);
    }
    SystemError Delete() override {
        // Only the deletion looks at this set: opening such a file for deleting still succeeds.
        if (folder_.undeletable.count(path_))
            return errors::AccessDenied;
        folder_.files.erase(path_);
        return 0;
    }

private:
    FakeDestination& folder_;
    std::wstring path_;
};

} // namespace

// Adding a path again replaces its metadata and gives it a new index, hence a new identity.
void FakeFileSystem::AddFolder(const std::wstring& path, std::int64_t modified) {
    Node& n = nodes_[Key(path)];
    n.info = {attributes::Directory, 0, modified};
    n.index = nextIndex_++;
}

void FakeFileSystem::AddFile(const std::wstring& path, std::string content, std::int64_t modified,
                             std::uint32_t attrs) {
    Node& n = nodes_[Key(path)];
    // The size must be taken before the content is moved from on the next line.
    n.info = {attrs, content.size(), modified};
    n.content = std::move(content);
    n.index = nextIndex_++;
    // These follow the assignment above, which replaces the whole FileInfo. The index keeps file
    // IDs apart: the first node added has index 1, so a file there gets 1001.
    n.info.changeTime = modified;
    n.info.fileId = 1000 + n.index;
    n.info.volumeSerial = 7;
}

// The target is looked up only when the link is used, so it may be added later, or be a parent of
// the link, which makes a loop.
void FakeFileSystem::AddLink(const std::wstring& path, const std::wstring& target) {
    Node& n = nodes_[Key(path)];
    n.info = {attributes::Directory | attributes::ReparsePoint, 0, SomeTime};
    n.linkTarget = Key(target);
    n.index = nextIndex_++;
}

void FakeFileSystem::SetTimes(const std::wstring& path, std::int64_t accessed,
                              std::int64_t created) {
    // The path must have been added already: Find's result is used without a null check, here and
    // in the setters that follow.
    Node* n = Find(path);
    n->info.accessed = accessed;
    n->info.created = created;
}

void FakeFileSystem::FailOpen(const std::wstring& path, SystemError error) {
    Find(path)->openError = error;
}
void FakeFileSystem::FailList(const std::wstring& path, SystemError error) {
    Find(path)->listError = error;
}
// Only prepares the change, which Open switches on. Empty content switches nothing on, because
// Open goes by the string not being empty.
void FakeFileSystem::ChangeAfterOpen(const std::wstring& path, std::string content) {
    Node* n = Find(path);
    n->changedContent = std::move(content);
}

FileInfo& FakeFileSystem::InfoOf(const std::wstring& path) {
    return Find(path)->info;
}
void FakeFileSystem::Remove(const std::wstring& path) {
    // Erases this node alone: children keep their own entries, and a FakeFile still open on it
    // would refer to a destroyed node.
    nodes_.erase(Key(path));
}
std::string& FakeFileSystem::ContentOf(const std::wstring& path) {
    return Find(path)->content;
}

FakeFileSystem::Node* FakeFileSystem::Find(const std::wstring& path) {
    auto it = nodes_.find(Key(path));
    return it == nodes_.end() ? nullptr : &it->second;
}

// Relative paths start from C:\Trabalho, so x.txt gives \\?\C:\Trabalho\x.txt. A path that already
// has the prefix is returned untouched, with any ".." still in it.
std::wstring FakeFileSystem::FullPath(const std::wstring& path) {
    if (path.compare(0, 4, L"\\\\?\\") == 0)
        return path;
    std::wstring p = path == L"." ? L"C:\\Trabalho" : path;
    if (p.size() < 2 || p[1] != L':')
        p = L"C:\\Trabalho\\" + p;
    // "sub\..\x" resolved as the system does.
    std::vector<std::wstring> parts;
    std::wstring part;
    // Runs one step past the end so that the last part, which has no separator after it, is added
    // too.
    for (std::size_t i = 0; i <= p.size(); ++i) {
        if (i == p.size() || p[i] == L'\\' || p[i] == L'/') {
            if (part == L"..") {
                // The first part is the drive and is never removed: C:\..\x gives C:\x.
                if (parts.size() > 1)
                    parts.pop_back();
            } else if (!part.empty() && part != L".") {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += p[i];
        }
    }
    std::wstring full = L"\\\\?\\";
    for (std::size_t i = 0; i < parts.size(); ++i)
        full += (i ? L"\\" : L"") + parts[i];
    // A drive alone needs the backslash to name its root; otherwise a trailing separator is kept
    // if one was given.
    if (parts.size() == 1 || (!p.empty() && (p.back() == L'\\' || p.back() == L'/')))
        full += L'\\';
    return full;
}

SystemError FakeFileSystem::Describe(const std::wstring& path, FileInfo& info) {
    Node* n = Find(path);
    if (!n)
        return errors::FileNotFound;
    info = n->info;
    return 0;
}

SystemError FakeFileSystem::List(const std::wstring& folder, std::vector<FolderEntry>& entries) {
    Node* n = Find(folder);
    if (!n)
        return errors::PathNotFound;
    if (n->listError)
        return n->listError;
    // A link lists its target's children, so a walk that followed a looping link would not end.
    std::wstring key = n->linkTarget.empty() ? Key(folder) : n->linkTarget;
    // The closing backslash keeps c:\dados2 from passing for a child of c:\dados; the search for a
    // further backslash leaves out grandchildren.
    std::wstring prefix = key + L"\\";
    // Keys are lower case: the names listed are taken from them, which the tests write so.
    for (auto& [path, node] : nodes_)
        if (path.compare(0, prefix.size(), prefix) == 0 &&
            path.find(L'\\', prefix.size()) == std::wstring::npos)
            entries.push_back({path.substr(prefix.size()), node.info});
    // A real listing comes in no particular order.
    std::reverse(entries.begin(), entries.end());
    // An empty folder gives FileNotFound, which a caller can tell from the PathNotFound of a
    // folder that does not exist.
    return entries.empty() ? errors::FileNotFound : 0;
}

bool FakeFileSystem::Identity(const std::wstring& path, FolderId& id) {
    // Recorded before any check, so requests that fail are counted as well.
    identitiesAsked.push_back(path);
    Node* n = Find(path);
    if (n && !n->linkTarget.empty())
        n = Find(n->linkTarget);
    if (!n || !n->info.IsDirectory())
        return false;
    id = {7, n->index};
    return true;
}

SystemError FakeFileSystem::Open(const std::wstring& path, std::unique_ptr<SourceFile>& file) {
    // Called before the lock is taken, so a hook that holds one thread here does not stop the
    // others from opening files.
    if (opening)
        opening(path);
    Node* n = Find(path);
    if (!n)
        return errors::FileNotFound;
    // Several threads open files at once.
    std::lock_guard<std::mutex> lock(openLock_);
    // An open that fails with openError is counted; one of a path that does not exist is not.
    ++opens[Key(path)];
    if (n->openError)
        return n->openError;
    file = std::make_unique<FakeFile>(*n);
    // Nothing switches this off again: later opens of the same file read the changed content and
    // report a change from the start.
    if (!n->changedContent.empty())
        n->changes = true;
    return 0;
}

bool FakeFileSystem::SameName(const std::wstring& a, const std::wstring& b) {
    return Key(a) == Key(b);
}

std::uint64_t FakeDestination::Used() const {
    std::uint64_t used = 0;
    for (const auto& f : files)
        used += f.second.size();
    return used;
}

VolumeFacts FakeDestination::Query(const std::wstring&) {
    VolumeFacts facts;
    facts.known = volumeKnown;
    // The min keeps the unsigned subtraction from wrapping when a test sets room below what is
    // used: room 100 with 130 used gives 0.
    facts.freeBytes = room - std::min(room, Used());
    facts.totalBytes = volumeBytes;
    facts.fileSystem = fileSystem;
    return facts;
}

bool FakeDestination::FreeBytes(const std::wstring&, std::uint64_t& freeBytes) {
    ++freeQueries;
    // Filled in even when the volume is unknown and the result is false.
    freeBytes = room - std::min(room, Used());
    return volumeKnown;
}

SystemError FakeDestination::Lock(const std::wstring& folder, const std::atomic<bool>& cancel,
                                  const std::function<void()>& waiting) {
    if (lockError)
        return lockError;
    if (heldElsewhere) {
        // The other run ends at once, unless this one is cancelled while it waits.
        waiting();
        // Read after waiting() returns, so a callback that sets cancel makes the lock fail, and
        // lockedFolder stays as it was.
        if (cancel)
            return errors::Cancelled;
    }
    lockedFolder = folder;
    return 0;
}

// The folder must end with a backslash, or the names would begin with one and be dropped by the
// search for a further backslash.
std::vector<std::wstring> FakeDestination::FileNames(const std::wstring& folder) {
    std::vector<std::wstring> names;
    for (const auto& f : files)
        if (f.first.compare(0, folder.size(), folder) == 0 &&
            f.first.find(L'\\', folder.size()) == std::wstring::npos)
            names.push_back(f.first.substr(folder.size()));
    std::reverse(names.begin(), names.end()); // no particular order, as on a disk
    return names;
}

SystemError FakeDestination::OpenArchive(const std::wstring& path, bool forDeleting,
                                         std::unique_ptr<StoredArchive>& file) {
    // Done before the existence check, so the replacement appears even if the file was gone.
    if (forDeleting && replacedBeforeDeleting.count(path))
        files[path] = replacedBeforeDeleting[path];
    if (!files.count(path))
        return errors::FileNotFound;
    if (inUse.count(path))
        return errors::SharingViolation;
    file = std::make_unique<MemoryArchive>(*this, path);
    return 0;
}

SystemError FakeDestination::AppendHistory(const std::wstring& path, const std::string& line) {
    if (historyRefused.count(path))
        return errors::AccessDenied;
    // A missing history starts as an empty string, and the whole file is rewritten without regard
    // to room.
    files[path] = AppendHistoryLine(files[path], line);
    return 0;
}

SystemError FakeDestination::Create(const std::wstring& path, std::unique_ptr<ArchiveFile>& file) {
    // The path stays taken until the MemoryFile is destroyed or kept under another name.
    if (files.count(path))
        return errors::FileExists;
    file = std::make_unique<MemoryFile>(*this, path);
    return 0;
}

} // namespace archiver::fake
