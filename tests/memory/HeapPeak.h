// Measures the heap that a piece of code holds at its peak: the highest growth of the live heap bytes
// since the measurement began. Link HeapPeak.cpp into an executable of its own: without a sanitizer it
// replaces the global operator new and delete of the whole program; with AddressSanitizer it counts
// through the sanitizer's allocation hooks, so that the sanitizer keeps all its own checks.
#pragma once

#include <cstddef>

namespace heap_peak {

// Begins a measurement from the live bytes now. When the live bytes grow by more than limit, the process
// ends at once with a message on standard error (abort): an allocation beyond the limit is a fault, and
// ending at the first one keeps an unbounded allocation from exhausting the machine.
void start(std::size_t limit);

// The highest growth of the live bytes since start, in bytes; safe to call from a signal handler.
std::size_t peak();

// The bytes allocated since start, freed or not: what a piece of code builds and throws away shows here
// even where its peak does not.
std::size_t allocated();

// Ends the measurement and returns its peak.
std::size_t stop();

}  // namespace heap_peak
