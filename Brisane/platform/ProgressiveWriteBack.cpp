#include "Brisane/platform/ProgressiveWriteBack.h"

#include <fcntl.h>

namespace brisane {

void ProgressiveWriteBack::writtenUpTo(std::uint64_t end)
{
    if (end < started_ + stepBytes)
        return;
    ::sync_file_range(descriptor_, static_cast<off_t>(started_), static_cast<off_t>(end - started_), SYNC_FILE_RANGE_WRITE);
    started_ = end;
}

}  // namespace brisane
