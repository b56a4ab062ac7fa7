#pragma once
// The backgrounds of the roll and the lane band for one grid, built once per grid change so
// that a redraw lays them down with four copies.

// Rebuilds `roll_strip` and `lane_strip` for a measure of `beats_per_bar` beats of
// `steps_per_beat` steps. Does not redraw.
void BuildGridStrips(int beats_per_bar, int steps_per_beat);
