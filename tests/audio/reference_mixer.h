#pragma once
// The mixer's per-buffer loop as it was before it had a kernel per instruction set: a plain
// reference that tests and benchmarks put in the mixer's place, to compare the kernels with.
// It keeps its own copy of each buffer's samples in the layout it was written for (one value
// and its slope side by side), refreshed whenever the buffer's samples are written.

// From now on every buffer is mixed by the reference (false: by the mixer's own kernels).
void UseReferenceMixer(bool on);
