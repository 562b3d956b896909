#include "core/buffer.h"

#include <sys/mman.h>

namespace mirelva {
namespace {

// A page fault costs about as much as clearing the page it brings in, so an
// image on 4 KiB pages spends as long faulting as being cleared. A block of a
// few huge pages or more is aligned to them and offered to the kernel as such.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

void* AllocateBytes(std::size_t bytes) {
  if (bytes < kHugePage) return std::malloc(bytes);
  if (bytes > std::numeric_limits<std::size_t>::max() - kHugePage) return nullptr;
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* p = std::aligned_alloc(kHugePage, rounded);
  if (p) madvise(p, rounded, MADV_HUGEPAGE);
  return p;
}

}  // namespace mirelva
