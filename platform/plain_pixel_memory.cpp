// Pixel memory from the ordinary heap: for systems that gain nothing from another way.
#include <new>

#include "platform/pixel_memory.h"

namespace platform {

void* AllocatePixelMemory(std::size_t bytes) { return ::operator new(bytes); }

void FreePixelMemory(void* memory, std::size_t) noexcept { ::operator delete(memory); }

}  // namespace platform
