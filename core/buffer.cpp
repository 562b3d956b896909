#include "core/buffer.h"

#include <sys/mman.h>

#include <cstdint>

namespace mirelva {
namespace {

// A page fault costs about as much as clearing the page it brings in, so an
// image on 4 KiB pages spends as long faulting as being cleared. A block of a
// huge page or more is aligned to them and offered to the kernel as such. It
// is an ordinary heap block, so that the heap keeps it for the next file of a
// batch, whose image usually has the same size, instead of handing it back to
// the system and faulting it in again.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

HeapBytes AllocateBytes(std::size_t bytes) {
  if (bytes < kHugePage) {
    void* block = std::malloc(bytes);
    return {block, block};
  }
  if (bytes > std::numeric_limits<std::size_t>::max() - 2 * kHugePage) return {nullptr, nullptr};
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* block = std::malloc(rounded + kHugePage);
  if (!block) return {nullptr, nullptr};
  const auto at = (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) / kHugePage * kHugePage;
  void* data = reinterpret_cast<void*>(at);
  madvise(data, rounded, MADV_HUGEPAGE);
  return {block, data};
}

}  // namespace mirelva
