#pragma once
// Builds the whole editor picture in the back buffer from the song and the view position.
// Nothing is drawn but opaque sprite copies; the window is not touched.

#include <cstdint>

#include "view/geometry.h"

// Redraws the whole back buffer, each step over what the ones before left: the roll and lane
// backgrounds, the loop markers, the notes, the keyboard, the labels, the lane labels.
void RedrawEditor();

// The two steps of the picture that need the song; `first_step` is the step at x 64.
void DrawLoopMarkers(int64_t first_step);
void DrawTrackNotes(int64_t first_step, int key_offset);
// The measure numbers along the top and the octave labels beside the keyboard.
void DrawLabels(int measure, int steps_per_measure, int key_offset);

// The x of step `pos` when `first_step` stands at the grid's left edge.
constexpr int64_t StepX(int64_t pos, int64_t first_step) {
  return GRID_LEFT + STEP_WIDTH * (pos - first_step);
}
