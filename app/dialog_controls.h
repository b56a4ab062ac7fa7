#pragma once
// The control ids of the settings, wave and range edit dialogs, named once for their
// procedures and their tests, and the fixed tables the dialogs fill their lists from.

#include <cstdint>

// Song settings.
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
constexpr int SETTINGS_GRID_LIST_ID = 1001;
constexpr int SETTINGS_WAIT_ID = 1005;
constexpr int SETTINGS_LOOP_START_ID = 1004;
constexpr int SETTINGS_LOOP_END_ID = 1006;
// The frequency fields of melody tracks 0..7.
inline constexpr int freq_field_ids[8] = {1014, 1015, 1007, 1009, 1010, 1011, 1012, 1013};
// Settings fields hold six characters (a seven-byte buffer with its terminator).
constexpr int SETTINGS_FIELD_LIMIT = 7;

// Wave selection: the lists of melody tracks 0..7 and of drum tracks 8..15.
inline constexpr int melody_list_ids[8] = {1014, 1015, 1007, 1009, 1010, 1011, 1012, 1013};
inline constexpr int drum_list_ids[8] = {1016, 1017, 1008, 1018, 1019, 1020, 1021, 1022};
constexpr int WAVE_EXIT_ID = 1;

// Range edit fields hold three characters.
constexpr int RANGE_FIELD_LIMIT = 4;

// Range delete.
constexpr int DELETE_TRACK_ID = 1004;
constexpr int DELETE_FROM_ID = 1018;
constexpr int DELETE_TO_ID = 1019;

// Range copy: the source from measure:step to measure:step, the destination measure:step on
// its track, and how many copies.
constexpr int COPY_SOURCE_TRACK_ID = 1026;
constexpr int COPY_FROM_MEASURE_ID = 1027;
constexpr int COPY_FROM_STEP_ID = 1028;
constexpr int COPY_TO_MEASURE_ID = 1020;
constexpr int COPY_TO_STEP_ID = 1021;
constexpr int COPY_DEST_TRACK_ID = 1005;
constexpr int COPY_DEST_MEASURE_ID = 1022;
constexpr int COPY_DEST_STEP_ID = 1023;
constexpr int COPY_REPEAT_ID = 1025;

// The three range shifts (pan, key, volume).
constexpr int SHIFT_ADD_ID = 1029;
constexpr int SHIFT_SUBTRACT_ID = 1030;
constexpr int SHIFT_TRACK_ID = 1032;
constexpr int SHIFT_FROM_ID = 1033;
constexpr int SHIFT_TO_ID = 1022;
constexpr int SHIFT_AMOUNT_ID = 1004;
