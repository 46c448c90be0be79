// An item's path on disk and its name in the archive.
#include "core/zip/Packing.h"

#include "core/Text.h"

#include <algorithm>

namespace archiver {

std::wstring ItemPath(const std::vector<Source>& sources, const Item& item) {
    const std::wstring& root = sources[item.source].path;
    return item.relative.empty() ? root : root + L"\\" + item.relative;
}

std::string ItemZipName(const std::vector<Source>& sources, const Item& item) {
    std::string name = sources[item.source].zipName;
    if (!item.relative.empty()) {
        std::string rel = ToUtf8(item.relative);
        // Works on UTF-8 bytes: no byte of a multibyte character equals a backslash, so only
        // separators change.
        std::replace(rel.begin(), rel.end(), '\\', '/');
        name += "/" + rel;
    }
    // A folder `a\b` below the source `top` becomes `top/a/b/`; the source folder itself becomes
    // `top/`.
    if (item.directory)
        name += "/";
    return name;
}

} // namespace archiver
