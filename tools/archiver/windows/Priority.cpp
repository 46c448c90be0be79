// Process and file priorities by the documented means: SetPriorityClass, and
// SetFileInformationByHandle with FileIoPriorityHintInfo (both there since Windows Vista).
#include "windows/Priority.h"

namespace archiver {

Priority::Priority(bool low) : low_(low) {
    if (low_)
        processLowered_ = SetPriorityClass(GetCurrentProcess(), BELOW_NORMAL_PRIORITY_CLASS) != 0;
}

void Priority::Lower(HANDLE file) {
    if (!low_ || file == INVALID_HANDLE_VALUE)
        return;
    FILE_IO_PRIORITY_HINT_INFO hint{};
    hint.PriorityHint = IoPriorityHintLow;
    ++asked_;
    if (!SetFileInformationByHandle(file, FileIoPriorityHintInfo, &hint, sizeof hint))
        ++refused_;
}

} // namespace archiver
