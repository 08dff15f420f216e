#include "HeapPeak.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define HEAP_PEAK_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEAP_PEAK_HOOKS 1
#endif
#endif

#ifdef HEAP_PEAK_HOOKS
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
// GCC's runtime has the hooks but ships no header for them.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
int __sanitizer_get_ownership(const volatile void* p);
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif
#else
#include <malloc.h>
#endif

namespace {

// Signed: a block allocated before the counting began may be freed during it.
std::atomic<long long> live{0};
std::atomic<long long> base{0};
std::atomic<long long> high{0};
std::atomic<long long> allocatedBytes{0};
// Negative while nothing is measured.
std::atomic<long long> limit{-1};

void writeText(const char* text) {
  std::size_t n = 0;
  while (text[n]) ++n;
  if (write(STDERR_FILENO, text, n) < 0) return;
}

void writeNumber(long long value) {
  char digits[24];
  char* at = digits + sizeof digits;
  *--at = '\0';
  unsigned long long v = value < 0 ? 0 : static_cast<unsigned long long>(value);
  do {
    *--at = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  writeText(at);
}

// Nothing here may allocate: it runs inside the allocator.
[[noreturn]] void beyondLimit(long long grown, long long allowed) {
  // Whatever runs from here on (a crash handler printing a trace) allocates freely.
  limit.store(-1, std::memory_order_relaxed);
  writeText("heap peak: the live heap grew by ");
  writeNumber(grown);
  writeText(" bytes, beyond the limit of ");
  writeNumber(allowed);
  writeText(" bytes\n");
  std::abort();
}

void grew(std::size_t bytes) {
  allocatedBytes.fetch_add(static_cast<long long>(bytes), std::memory_order_relaxed);
  const long long now = live.fetch_add(static_cast<long long>(bytes), std::memory_order_relaxed) +
                        static_cast<long long>(bytes);
  long long highest = high.load(std::memory_order_relaxed);
  while (now > highest && !high.compare_exchange_weak(highest, now, std::memory_order_relaxed)) {
  }
  const long long allowed = limit.load(std::memory_order_relaxed);
  const long long grown = now - base.load(std::memory_order_relaxed);
  if (allowed >= 0 && grown > allowed) beyondLimit(grown, allowed);
}

void shrank(std::size_t bytes) {
  live.fetch_sub(static_cast<long long>(bytes), std::memory_order_relaxed);
}

#ifdef HEAP_PEAK_HOOKS
void onMalloc(const volatile void*, std::size_t size) {
  grew(size);
}
void onFree(const volatile void* p) {
  // A block that is not the allocator's (a double free) is left to the sanitizer to report.
  if (__sanitizer_get_ownership(p)) shrank(__sanitizer_get_allocated_size(p));
}
#endif

}  // namespace

namespace heap_peak {

void start(std::size_t bytes) {
#ifdef HEAP_PEAK_HOOKS
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
  if (!installed) {
    writeText("heap peak: the sanitizer's allocation hooks cannot be installed\n");
    std::abort();
  }
#endif
  const long long now = live.load(std::memory_order_relaxed);
  base.store(now, std::memory_order_relaxed);
  high.store(now, std::memory_order_relaxed);
  allocatedBytes.store(0, std::memory_order_relaxed);
  limit.store(static_cast<long long>(bytes), std::memory_order_relaxed);
}

std::size_t peak() {
  const long long grown = high.load(std::memory_order_relaxed) - base.load(std::memory_order_relaxed);
  return grown < 0 ? 0 : static_cast<std::size_t>(grown);
}

std::size_t allocated() {
  return static_cast<std::size_t>(allocatedBytes.load(std::memory_order_relaxed));
}

std::size_t stop() {
  limit.store(-1, std::memory_order_relaxed);
  return peak();
}

}  // namespace heap_peak

#ifndef HEAP_PEAK_HOOKS
// Counted at the size the allocator really gives, its rounding included. The forms not defined here (the
// non-throwing and the sized ones) reach these; over-aligned blocks bypass the count, and the library has
// none.
void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  grew(malloc_usable_size(p));
  return p;
}

void* operator new[](std::size_t size) {
  return ::operator new(size);
}

void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  shrank(malloc_usable_size(p));
  std::free(p);
}

void operator delete[](void* p) noexcept {
  ::operator delete(p);
}

void operator delete(void* p, std::size_t) noexcept {
  ::operator delete(p);
}

void operator delete[](void* p, std::size_t) noexcept {
  ::operator delete(p);
}
#endif
