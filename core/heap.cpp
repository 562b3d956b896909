#include "core/heap.h"

#include <malloc.h>

namespace mirelva {
namespace {

// Blocks up to this size, the largest the C library allows, come from the
// heap and stay there when freed.
constexpr int kLargestHeapBlock = 32 << 20;
// Freed memory at the top of the heap is handed back only beyond this much.
constexpr int kKeptOnTop = 256 << 20;

}  // namespace

void KeepFreedBuffersForNextFile() {
  mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
  mallopt(M_TRIM_THRESHOLD, kKeptOnTop);
}

}  // namespace mirelva
