/*
 * Raises glibc's heap trim threshold to 1 MiB for the whole process.
 */
#include "platform/process/HeapReuse.h"

#include <malloc.h>

namespace quill {

void keepFreedHeapForReuse()
{
    constexpr int kKeptHeapTop = 1024 * 1024;
    mallopt(M_TRIM_THRESHOLD, kKeptHeapTop);
}

} // namespace quill
