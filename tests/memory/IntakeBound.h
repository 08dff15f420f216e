// The most that the configuration intake may hold at its peak, as a function of the bytes it is handed.
// Shared by the memory tests and the configuration fuzz target.
#pragma once

#include <cstddef>

namespace intake_bound {

// The costliest record per byte is an empty text: one byte of the buffer, one std::string of 32 bytes in
// the tree. With the intake's own copy of the buffer beside the tree, a buffer of empty texts holds 33
// bytes a byte; every other shape holds less (many empty children, many one-element arrays or deep chains
// about 8). The margin is for the allocator's rounding.
inline constexpr std::size_t kBytesPerBufferByte = 36;

// What any intake may hold whatever the buffer's size: the per-level bookkeeping of the reader's check of a
// tree nested to the deepest level it accepts (8 bytes a level, with its growth), and the allocator's
// rounding of the buffer's copy.
inline constexpr std::size_t kFixedBytes = 32768;

constexpr std::size_t bound(std::size_t bufferBytes) {
  return kBytesPerBufferByte * bufferBytes + kFixedBytes;
}

}  // namespace intake_bound
