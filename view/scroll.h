#pragma once
// The view position of the editor (which measure stands at the left edge, how far the roll is
// scrolled), the scroll bars that change it and the mouse edits. GUI thread only.

#include <cstdint>

struct ScrollState {
  int32_t measure = 0;      // 0..256: the measure at the left edge of the grid
  int32_t key_offset = 48;  // 0..72: row 0 shows key 95 - key_offset
};

// The view position now.
ScrollState ScrollGet();
// Gives both scroll bars their ranges and sets the first position; 1.
int ScrollInit();
// Shows measure `m` (at most 256) at the left edge and redraws.
void ScrollSetMeasure(int m);
