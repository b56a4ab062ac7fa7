#pragma once
// The program's menu and its dialog templates, entered once as tables
// (resources/dialog_templates.cpp, resources/menu_template.cpp). Each template's control ids
// are named here, beside its declaration, and the rows of its table use these names: the
// procedures in app/ and the tests use the same names, never the numbers.

#include <span>
#include <string_view>

#include "platform/ui/ui_template.h"

extern const MenuTemplate MURVANE_MENU;

// Song settings ("曲設定").
extern const DialogTemplate DLGSETTING;
enum SettingsControlId : int {
  SETTINGS_GRID_LIST_ID = 1001,
  SETTINGS_LOOP_START_ID = 1004,
  SETTINGS_WAIT_ID = 1005,
  SETTINGS_LOOP_END_ID = 1006,
};
// The frequency fields of melody tracks 0..7.
inline constexpr int SETTINGS_FREQ_IDS[8] = {1014, 1015, 1007, 1009, 1010, 1011, 1012, 1013};

// Wave selection ("波形選択"): its one button is the default one.
extern const DialogTemplate DLGWAVE;
enum WaveControlId : int {
  WAVE_EXIT_ID = ID_OK,
};
// The lists of melody tracks 0..7 and of drum tracks 8..15.
inline constexpr int WAVE_MELODY_LIST_IDS[8] = {1014, 1015, 1007, 1009, 1010, 1011, 1012, 1013};
inline constexpr int WAVE_DRUM_LIST_IDS[8] = {1016, 1017, 1008, 1018, 1019, 1020, 1021, 1022};

// Range copy ("コピー"): the source from measure:step to measure:step, the destination
// measure:step on its track, and how many copies.
extern const DialogTemplate DLGCOPY;
enum CopyControlId : int {
  COPY_DEST_TRACK_ID = 1005,
  COPY_TO_MEASURE_ID = 1020,
  COPY_TO_STEP_ID = 1021,
  COPY_DEST_MEASURE_ID = 1022,
  COPY_DEST_STEP_ID = 1023,
  COPY_REPEAT_ID = 1025,
  COPY_SOURCE_TRACK_ID = 1026,
  COPY_FROM_MEASURE_ID = 1027,
  COPY_FROM_STEP_ID = 1028,
};

// The three range shifts (pan, key, volume) share one layout and its ids.
extern const DialogTemplate DLGPAN;
extern const DialogTemplate DLGTRANS;
extern const DialogTemplate DLGVOLUME;
enum ShiftControlId : int {
  SHIFT_AMOUNT_ID = 1004,
  SHIFT_TO_ID = 1022,
  SHIFT_ADD_ID = 1029,       // "↑"
  SHIFT_SUBTRACT_ID = 1030,  // "↓"
  SHIFT_FROM_LABEL_ID = 1031,
  SHIFT_TRACK_ID = 1032,
  SHIFT_FROM_ID = 1033,
};

// Range delete ("範囲消去").
extern const DialogTemplate DLGDELETE;
enum DeleteControlId : int {
  DELETE_TRACK_ID = 1004,
  DELETE_FROM_ID = 1018,
  DELETE_TO_ID = 1019,
};

// Note usage ("使用音譜数"): entries 0..15 are the used count of tracks 0..15, entries
// 16..31 their free count.
extern const DialogTemplate DLGUSED;
inline constexpr int USAGE_FIELD_IDS[32] = {
    1004, 1012, 1013, 1014, 1015, 1016, 1017, 1018,  // used, tracks 0..7
    1043, 1044, 1045, 1046, 1047, 1048, 1049, 1050,  // used, tracks 8..15
    1063, 1071, 1072, 1073, 1074, 1075, 1076, 1077,  // free, tracks 0..7
    1051, 1052, 1053, 1054, 1055, 1056, 1057, 1058,  // free, tracks 8..15
};

// The about box ("メモ").
extern const DialogTemplate DLGMEMO;

// The player panel: its buttons and its read-out of the play position.
extern const DialogTemplate PLAYER;
enum PlayerControlId : int {
  PLAYER_PLAY_ID = 1002,  // "再生"
  PLAYER_STOP_ID = 1003,  // "停止"
  PLAYER_STEP_ID = 1005,  // the step within the measure
  PLAYER_MEASURE_ID = 1006,
  PLAYER_REWIND_ID = 1017,  // "始め"
};

// The track panel: the song's wait, the edited track and a button for each track 0..15.
extern const DialogTemplate TRACK;
enum TrackControlId : int {
  TRACK_WAIT_ID = 1004,
  TRACK_CURRENT_ID = 1005,
};
inline constexpr int TRACK_BUTTON_IDS[16] = {
    1014, 1015, 1016, 1017, 1018, 1019, 1020, 1021,  // "0" .. "7"
    1023, 1024, 1025, 1026, 1027, 1028, 1029, 1030,  // "⑧" .. "⑮"
};

// The number of loop passes of an export, whether mute and solo apply, whether each track
// goes to a file of its own, whether it is a game's loop (which greys the passes), and whether
// the mix is brought to a loudness (and which).
extern const DialogTemplate DLGEXPORT;
enum ExportControlId : int {
  EXPORT_PASSES_ID = 1004,
  EXPORT_MUTES_ID = 1005,
  EXPORT_STEMS_ID = 1006,
  EXPORT_GAME_LOOP_ID = 1007,
  EXPORT_LOUDNESS_ID = 1008,       // "ラウドネスを揃える"
  EXPORT_LOUDNESS_LUFS_ID = 1009,  // its target, LUFS
};

// The loop passes of a MIDI export, whether mute and solo apply, and whether it is a game's
// loop: the controls of DLGEXPORT, so that one procedure serves both.
extern const DialogTemplate DLGMIDIEXPORT;

// The kept copies of songs ("復元"), newest first.
extern const DialogTemplate DLGRESTORE;
enum RestoreControlId : int {
  RESTORE_LIST_ID = 1004,
};

// The sound output's state ("音声の状態"): a read-out per line, refreshed while it is open.
extern const DialogTemplate DLGSOUND;
enum SoundStatusControlId : int {
  SOUND_OUTPUT_ID = 1004,     // API and device
  SOUND_RATE_ID = 1005,       // mixing rate
  SOUND_BLOCK_ID = 1006,      // the block the output renders at a time
  SOUND_ASKED_ID = 1007,      // the latency asked (and how often it was raised)
  SOUND_REPORTED_ID = 1008,   // the latency the device reports
  SOUND_UNDERRUNS_ID = 1009,  // underruns since the output opened
  SOUND_RENDER_ID = 1010,     // the longest render call
  SOUND_PRIORITY_ID = 1011,   // real time or normal
};

// Every template, in the order above.
std::span<const DialogTemplate* const> AllDialogTemplates();

// The template of that resource name, or nullptr.
const DialogTemplate* FindDialogTemplate(std::string_view name);

// Menu command ids.
constexpr int CMD_NEW = 40011;
constexpr int CMD_OPEN = 40007;
constexpr int CMD_SAVE = 40016;
constexpr int CMD_SAVE_AS = 40006;
constexpr int CMD_EXIT = 40008;
constexpr int CMD_SONG_SETTINGS = 1002;
constexpr int CMD_WAVE_SELECTION = 40005;
constexpr int CMD_RANGE_COPY = 40012;
constexpr int CMD_RANGE_PAN = 40013;
constexpr int CMD_RANGE_VOLUME = 40015;
constexpr int CMD_RANGE_TRANSPOSE = 40014;
constexpr int CMD_RANGE_DELETE = 40010;
constexpr int CMD_NOTES_REMAINING = 40017;
constexpr int CMD_MEMO = 40018;
constexpr int CMD_EXPORT_WAV = 40019;
constexpr int CMD_RESTORE = 40020;
constexpr int CMD_UNDO = 40021;
constexpr int CMD_REDO = 40022;
constexpr int CMD_SOUND_STATUS = 40023;
constexpr int CMD_EXPORT_MIDI = 40024;
constexpr int CMD_LIMITER = 40025;
constexpr int CMD_IMPORT_MIDI = 40026;
