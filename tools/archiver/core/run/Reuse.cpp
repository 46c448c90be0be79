/*
 * Compares a fresh listing with the newest earlier archive, to decide whether a new archive is
 * needed at all and, if so, which files can be taken over without compressing them again. Both
 * decisions rest on Unchanged, applied to entries found by their name in the ZIP. SameAsEarlier
 * must run before PlanReuse, which releases the earlier archive's entries once it has copied what
 * it needs.
 */
#include "core/run/Reuse.h"

#include "core/Text.h"

#include <algorithm>

namespace archiver {

bool Unchanged(const FileInfo& listed, const EarlierEntry& e) {
    const EntryRecord& r = e.record;
    // The zero tests on the record matter because two missing values would otherwise compare as
    // equal and pass for a match.
    return !listed.IsDirectory() && !listed.IsLink() && listed.HasIdentity() &&
           (r.flags & EntryRecord::Present) && (r.flags & EntryRecord::Stable) &&
           r.changeTime != 0 && r.fileId != 0 && listed.size == e.data.uncompressedSize &&
           listed.modified == r.modified && listed.changeTime == r.changeTime &&
           listed.fileId == r.fileId && listed.volumeSerial == r.volumeSerial &&
           (e.data.method == MethodStored || e.data.method == MethodDeflated);
}

namespace {

// The lines of the list of what was left out in an archive's comment, without their indent.
std::vector<std::string> LeftOutLines(const std::string& notes) {
    std::vector<std::string> lines;
    const std::string heading = ToUtf8(LeftOutHeading) + "\r\n";
    std::size_t at = notes.find(heading);
    if (at == std::string::npos)
        return lines;
    for (at += heading.size(); notes.compare(at, 2, "  ") == 0;) {
        std::size_t end = notes.find("\r\n", at);
        if (end == std::string::npos)
            end = notes.size();
        lines.push_back(notes.substr(at + 2, end - at - 2));
        at = end + 2;
    }
    return lines;
}

} // namespace

// Each item must find its entry or be accounted for as left out; the first that does not ends the
// comparison. The caller's leftOut is replaced only on success: until then additions go to a copy,
// so a false result leaves the list as the listing made it.
bool SameAsEarlier(const EarlierArchive& earlier, const std::string& notes,
                   const std::vector<Source>& sources, const std::vector<Item>& items,
                   FileSystem& files, const ErrorText& errorText, std::vector<LeftOut>& leftOut) {
    const std::vector<std::string> before = LeftOutLines(notes);
    const std::vector<OtherEntry>& others = earlier.Others();
    std::uint64_t matched = 0;
    std::vector<LeftOut> still = leftOut;
    for (const Item& item : items) {
        const std::string name = ItemZipName(sources, item);
        const std::uint32_t stored = item.info.attributes & StoredAttributes;
        if (!item.directory) {
            if (const EarlierEntry* e = earlier.Find(name)) {
                if (!Unchanged(item.info, *e) || e->attributes != stored)
                    return false;
                ++matched;
                continue;
            }
        }
        // The binary search needs the other entries sorted by name in the same byte order that <
        // uses here.
        auto other =
            std::lower_bound(others.begin(), others.end(), name,
                             [](const OtherEntry& o, const std::string& n) { return o.name < n; });
        if (other != others.end() && other->name == name) {
            // A folder as it was; a file stored without a record is always compressed anew.
            if (!item.directory || other->attributes != stored)
                return false;
            ++matched;
            continue;
        }
        // With nothing left out last time, an item without an entry can only be new. A folder
        // without one is treated as new too.
        if (item.directory || before.empty())
            return false;
        // Not in the archive: left out then. Still, if it still cannot be opened.
        std::wstring path = ItemPath(sources, item);
        std::unique_ptr<SourceFile> file;
        SystemError error = files.Open(path, file);
        // It opens now, so a new archive would hold a file the earlier one lacks.
        if (error == 0)
            return false;
        still.push_back({DisplayPath(path), LeftOut::CannotOpen, error, errorText(error)});
    }
    // The loop only shows that what is listed is in the archive; this catches what has since gone
    // from the source. With 10 entries and 9 matched, one was deleted or renamed.
    if (matched != earlier.EntryCount())
        return false;
    std::vector<std::string> now;
    for (const LeftOut& l : still)
        now.push_back(ToUtf8(Describe(l, Language::Portuguese)));
    std::vector<std::string> then = before;
    // Sorted because files opened again were added at the end, so the two lists may differ in
    // order alone. Duplicates stay and must match in number.
    std::sort(now.begin(), now.end());
    std::sort(then.begin(), then.end());
    if (now != then)
        return false;
    leftOut = std::move(still);
    return true;
}

void PlanReuse(ReusePlan& plan, EarlierArchive* earlier, const std::vector<Source>& sources,
               const std::vector<Item>& items) {
    plan.from.clear();
    plan.earlier = earlier;
    if (!earlier)
        return;
    bool any = false;
    // Runs parallel to the items, one element each; those not marked as taken are to be
    // compressed.
    std::vector<StoredData> from(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].directory || !items[i].info.HasIdentity())
            continue;
        const EarlierEntry* e = earlier->Find(ItemZipName(sources, items[i]));
        if (e && Unchanged(items[i].info, *e)) {
            from[i] = e->data;
            from[i].taken = true;
            any = true;
        }
    }
    // The plan's list is therefore either empty, when nothing can be reused, or exactly as long as
    // the items.
    if (any)
        plan.from = std::move(from);
    // Comes last because the entries that Find returns are needed up to here; the plan holds its
    // own copies of their data.
    earlier->Release();
}

} // namespace archiver
