#pragma once
// The view position of the editor (which measure stands at the left edge, how far the roll is
// scrolled) and the two scroll bars that change it. GUI thread only: the sequencer's page turn
// reaches ScrollSetMeasure through the read-out hand-off.

#include <cstdint>

struct ScrollState {
  int32_t measure = 0;      // 0..256: the measure at the left edge of the grid
  int32_t key_offset = 48;  // 0..72: row 0 shows key 95 - key_offset
};

constexpr int32_t MEASURE_MAX = 256;
constexpr int32_t KEY_OFFSET_MAX = 72;
constexpr int32_t KEY_OFFSET_START = 48;  // keys 47 down to 24 in view
constexpr int32_t KEY_PAGE = 6;           // keys a page of the vertical bar moves

// The view position now.
ScrollState ScrollGet();
// Gives both scroll bars their ranges and the vertical one its page, and sets the first
// position (measure 0, key offset 48); 1. Redraws nothing.
int ScrollInit();
// Shows measure `m` (at most 256) at the left edge, moves the horizontal thumb and redraws.
// Neither seeks nor writes the read-out.
void ScrollSetMeasure(int m);

// The scroll codes are the frame window's scroll actions (platform/ui/frame_window.h): line
// back 0 and forward 1, page back 2 and forward 3, thumb position 4 and thumb track 5 (with
// `position`); to start, to end, the end of an action and any other code leave the position.

// A horizontal scroll action: the new measure, the read-out (measure, step 0), the play
// position at the measure's first step (also while playing), the thumb and the redraw.
void OnHScroll(int code, int position);
// A vertical scroll action: the new key offset, the thumb and the redraw of the roll.
void OnVScroll(int code, int position);
