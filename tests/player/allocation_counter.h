#pragma once
// Counts every allocation through operator new in the test program that links
// allocation_counter.cpp (which replaces the global operators new and delete), from any thread.

#include <cstdint>

uint64_t AllocationsSoFar();
