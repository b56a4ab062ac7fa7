#pragma once
// What the song settings dialog offers, for its procedure and its tests: the display grids of
// its list and how many characters its fields take.

#include <cstdint>

struct GridChoice {
  const char* label;
  uint8_t beats_per_bar;
  uint8_t steps_per_beat;
};
constexpr int GRID_CHOICE_COUNT = 7;
// In list order: the list does not sort, so a list index is an index into this table.
inline constexpr GridChoice grid_choices[GRID_CHOICE_COUNT] = {
    {"４拍：４分割", 4, 4}, {"４拍：３分割", 4, 3}, {"３拍：４分割", 3, 4}, {"３拍：３分割", 3, 3},
    {"４拍：６分割", 4, 6}, {"３拍：６分割", 3, 6}, {"４拍：２分割", 4, 2},
};
// Settings fields hold six characters (a seven-byte buffer with its terminator).
constexpr int SETTINGS_FIELD_LIMIT = 7;
