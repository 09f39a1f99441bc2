// Pixel memory on Linux. Once the run has locked its memory, a new mapping is made ready page by
// page as it is made: a screen-sized image in 4 KB pages (about 2,000 at 1920 × 1080) took 15 ms
// and more of the start-up. Its whole 2 MB are asked for as huge pages (where the kernel has them
// for memory that asks: transparent huge pages "madvise" or "always"), and the pages are made
// ready only once that is asked: the mapping starts without access, and gaining it populates a
// locked mapping. The part past the last whole 2 MB stays in small pages, so that no more is
// locked than the image needs.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

#include "platform/pixel_memory.h"

namespace platform {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t PageRounded(std::size_t bytes) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

}  // namespace

void* AllocatePixelMemory(std::size_t bytes) {
  if (bytes < kHugePage) return ::operator new(bytes);
  const std::size_t length = PageRounded(bytes);
  if (length > static_cast<std::size_t>(-1) - kHugePage) throw std::bad_alloc();
  // Reserved with room to start on a 2 MB boundary; what lies before and after it goes back.
  void* reserved = mmap(nullptr, length + kHugePage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (reserved == MAP_FAILED) throw std::bad_alloc();
  auto* const start = static_cast<char*>(reserved);
  auto* const aligned =
      reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) & ~(kHugePage - 1));
  auto* const end = start + length + kHugePage;
  if (aligned > start) munmap(start, static_cast<std::size_t>(aligned - start));
  if (end > aligned + length) munmap(aligned + length, static_cast<std::size_t>(end - (aligned + length)));
  madvise(aligned, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);  // small pages where it is refused
  if (mprotect(aligned, length, PROT_READ | PROT_WRITE) != 0) {
    munmap(aligned, length);
    throw std::bad_alloc();
  }
  return aligned;
}

void FreePixelMemory(void* memory, std::size_t bytes) noexcept {
  if (memory == nullptr) return;
  if (bytes < kHugePage) {
    ::operator delete(memory);
    return;
  }
  munmap(memory, PageRounded(bytes));
}

}  // namespace platform
