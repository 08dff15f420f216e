/*
 * Replaces the global allocation operators with versions built on malloc and free that keep a
 * running total of the bytes in live blocks. Each form of new goes through tryAllocate and each
 * form of delete through release, so a block is added and subtracted by the same measure. Memory
 * taken straight from malloc is not counted.
 */
#include "HeapMeter.h"

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Constant-initialized, so allocations made by other files' static initializers are already
// counted correctly.
std::atomic<long long> live{0};

// The allocator's own block size is used because not every delete is told the requested size; it
// can exceed the request.
void* counted(void* block) {
  if (block) live.fetch_add(static_cast<long long>(malloc_usable_size(block)), std::memory_order_relaxed);
  return block;
}

void* tryAllocate(std::size_t size, std::size_t alignment) {
  // malloc(0) may return null, which allocate would take for exhausted memory and throw.
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return counted(std::malloc(size));
  void* block = nullptr;
  // Powers of two above max_align_t are also multiples of the pointer size, as posix_memalign
  // demands. Its blocks go back through plain free, so release needs no second path.
  if (posix_memalign(&block, alignment, size) != 0) return nullptr;
  return counted(block);
}

void* allocate(std::size_t size, std::size_t alignment = alignof(std::max_align_t)) {
  void* block = tryAllocate(size, alignment);
  if (!block) throw std::bad_alloc();
  return block;
}

void release(void* block) noexcept {
  if (!block) return;
  // The size has to be read before free, while the block still exists.
  live.fetch_sub(static_cast<long long>(malloc_usable_size(block)), std::memory_order_relaxed);
  std::free(block);
}

}  // namespace

long long liveHeapBytes() {
  return live.load(std::memory_order_relaxed);
}

void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
// Uses tryAllocate directly: an exception from allocate would terminate the program in a noexcept
// function, while callers of this form expect null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return tryAllocate(size, alignof(std::max_align_t));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return tryAllocate(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return tryAllocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return tryAllocate(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* block) noexcept {
  release(block);
}
void operator delete[](void* block) noexcept {
  release(block);
}
void operator delete(void* block, std::size_t) noexcept {
  release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  release(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
  release(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  release(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  release(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  release(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  release(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  release(block);
}
