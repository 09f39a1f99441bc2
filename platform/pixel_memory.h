// Memory for pixel images. A screen-sized image is several MB that the run keeps locked in memory;
// each system gets it in the way that is quickest to make ready (Linux: in 2 MB pages). Small
// images come from the ordinary heap everywhere.
#pragma once

#include <cstddef>
#include <new>

namespace platform {

// `bytes` of memory for pixels, suitably aligned for any pixel type; throws std::bad_alloc.
void* AllocatePixelMemory(std::size_t bytes);
// Gives back what AllocatePixelMemory(bytes) returned, with the same `bytes`.
void FreePixelMemory(void* memory, std::size_t bytes) noexcept;

// The allocator of the images' pixel vectors.
template <class T>
struct PixelAllocator {
  using value_type = T;
  PixelAllocator() = default;
  template <class U>
  PixelAllocator(const PixelAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocatePixelMemory(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { FreePixelMemory(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const PixelAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace platform
