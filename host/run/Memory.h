// How much memory the process holds, to tell the plug-in's share from fsi-host's own.
#pragma once

#include <malloc.h>
#include <sys/resource.h>

#include <cstddef>

// Bytes the allocator has handed out and not yet taken back, small blocks and mapped ones alike.
inline std::size_t heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// The largest resident set the process has had so far.
inline std::size_t peakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}
