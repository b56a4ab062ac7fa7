// The dialog templates. Each table lists the controls in template (tab) order:
// kind, id, text, x, y, width, height (dialog units), style and, for the panels, the tip. The ids
// are the names that resources/templates.h gives beside each template's declaration.

#include "resources/templates.h"

namespace {

// Short names for the control kinds, so that a row of a table fits on one line. They change
// nothing in the value: a row that says BUTTON holds ControlKind::PUSH_BUTTON, and code that reads
// the tables sees just the enumerators.
constexpr ControlKind BUTTON = ControlKind::PUSH_BUTTON;
// Each dialog built with MODAL_CENTRED has exactly one of these, and the two PANEL windows have
// none. Keep it to one per table when adding buttons, since a dialog's default button is by
// convention the one that Enter presses.
constexpr ControlKind DEFAULT_BUTTON = ControlKind::DEFAULT_PUSH_BUTTON;
// The up and down choices of the range shifts. Both rows stand next to each other in the shared
// layout, so keep them adjacent if that table is reordered.
constexpr ControlKind RADIO = ControlKind::AUTO_RADIO_BUTTON;
constexpr ControlKind EDIT = ControlKind::EDIT;
// Captions mostly carry NO_ID. A text gets an id of its own where it has to be found again, such
// as SHIFT_FROM_LABEL_ID or the value column of the sound state dialog, whose rows start out as
// "-".
constexpr ControlKind TEXT = ControlKind::STATIC_TEXT;
// A frame with a title and nothing more: the rows inside it are not tied to it by the table, only
// by lying within its rectangle. Moving a frame therefore means moving its contents by the same
// amount, row by row.
constexpr ControlKind GROUP = ControlKind::GROUP_BOX;
constexpr ControlKind LIST = ControlKind::LIST_BOX;
constexpr ControlKind CHECK = ControlKind::AUTO_CHECK_BOX;

// For fields that take digits alone, so a minus sign cannot be typed. That is why the range shifts
// take their direction from two radio buttons, and why the loudness target has its minus as a
// separate text.
constexpr ControlStyle NUM = CS_EDIT_NUMBER;
// As NUM, with the digits set against the right edge.
constexpr ControlStyle NUM_RIGHT = CS_EDIT_NUMBER | CS_RIGHT;
// For the panels' fields, which show a value instead of taking one.
constexpr ControlStyle READ_OUT = CS_READ_OUT;
// The right-aligned read-outs use CS_EX_RIGHT, while the number fields above use CS_RIGHT. They
// are two separate flags, so one cannot be put in the other's place without checking how the code
// that builds the controls treats each.
constexpr ControlStyle READ_OUT_RIGHT = CS_READ_OUT | CS_EX_RIGHT;
// Used by the thirty-two counts of the note usage dialog: the look of a number field, but the user
// cannot change it.
constexpr ControlStyle READ_ONLY_NUM = CS_EDIT_NUMBER | CS_READ_ONLY;
// Every list in these tables has this style, the tall one of the restore dialog as well as the
// 12-unit rows of the wave selection.
constexpr ControlStyle CHOOSER = CS_LIST_CHOOSER;

// The letters M, S and P here are full-width characters and part of the font's name, so the same
// name typed with ASCII letters is a different string. Dialog units are measured from the dialog's
// font: another font here would rescale all the templates, not just change their lettering.
constexpr const char* FONT = "ＭＳ Ｐゴシック";
// The templates with this style give 0, 0 as their position, because DS_CENTRE decides where they
// appear. Without that flag the zeros would count as a real place.
constexpr DialogStyle MODAL_CENTRED =
    DS_POPUP | DS_CAPTION | DS_MODALFRAME | DS_CENTRE | DS_SETFONT;
// Differs from MODAL_CENTRED in two flags: DS_VISIBLE is added and DS_CENTRE is left out. The two
// panels therefore need real coordinates in their templates.
constexpr DialogStyle PANEL = DS_POPUP | DS_VISIBLE | DS_CAPTION | DS_MODALFRAME | DS_SETFONT;

// Song settings.
constexpr ControlTemplate SETTING_CONTROLS[] = {
    {DEFAULT_BUTTON, ID_OK, "Ok!", 4, 132, 32, 14, 0},
    {BUTTON, ID_CANCEL, "No!", 40, 132, 32, 14, 0},
    {LIST, SETTINGS_GRID_LIST_ID, "", 4, 84, 68, 44, CHOOSER},
    {EDIT, SETTINGS_WAIT_ID, "", 40, 4, 28, 12, NUM_RIGHT},
    {TEXT, NO_ID, "ウエイト", 15, 5, 24, 10, 0},
    {EDIT, SETTINGS_LOOP_START_ID, "", 48, 32, 16, 12, NUM},
    {TEXT, NO_ID, "あたま", 21, 34, 20, 8, 0},
    {EDIT, SETTINGS_LOOP_END_ID, "", 48, 48, 16, 12, NUM},
    {TEXT, NO_ID, "おわり", 21, 49, 20, 8, 0},
    {GROUP, NO_ID, "リピート範囲", 4, 20, 68, 48, 0},
    {GROUP, NO_ID, "周波数（1000）", 76, 4, 49, 140, 0},
    {EDIT, SETTINGS_FREQ_IDS[2], "", 91, 46, 28, 12, NUM_RIGHT},
    {EDIT, SETTINGS_FREQ_IDS[3], "", 91, 62, 28, 12, NUM_RIGHT},
    {EDIT, SETTINGS_FREQ_IDS[4], "", 91, 78, 28, 12, NUM_RIGHT},
    {EDIT, SETTINGS_FREQ_IDS[5], "", 91, 94, 28, 12, NUM_RIGHT},
    {EDIT, SETTINGS_FREQ_IDS[6], "", 91, 110, 28, 12, NUM_RIGHT},
    {EDIT, SETTINGS_FREQ_IDS[7], "", 91, 126, 28, 12, NUM_RIGHT},
    {EDIT, SETTINGS_FREQ_IDS[0], "", 91, 14, 28, 12, NUM_RIGHT},
    {EDIT, SETTINGS_FREQ_IDS[1], "", 91, 30, 28, 12, NUM_RIGHT},
    {TEXT, NO_ID, "１", 81, 33, 8, 8, 0},
    {TEXT, NO_ID, "２", 81, 49, 8, 8, 0},
    {TEXT, NO_ID, "３", 81, 65, 8, 8, 0},
    {TEXT, NO_ID, "４", 81, 81, 8, 8, 0},
    {TEXT, NO_ID, "５", 81, 97, 8, 8, 0},
    {TEXT, NO_ID, "６", 81, 113, 8, 8, 0},
    {TEXT, NO_ID, "７", 81, 129, 8, 8, 0},
    {TEXT, NO_ID, "０", 81, 17, 8, 8, 0},
    {TEXT, NO_ID, "表示グリッド", 10, 72, 40, 8, 0},
};

// Wave selection.
constexpr ControlTemplate WAVE_CONTROLS[] = {
    {DEFAULT_BUTTON, WAVE_EXIT_ID, "Exit!", 4, 117, 124, 14, 0},
    {LIST, WAVE_MELODY_LIST_IDS[0], "", 15, 16, 48, 12, CHOOSER},
    {LIST, WAVE_MELODY_LIST_IDS[1], "", 15, 28, 48, 12, CHOOSER},
    {LIST, WAVE_MELODY_LIST_IDS[2], "", 15, 40, 48, 12, CHOOSER},
    {LIST, WAVE_MELODY_LIST_IDS[3], "", 15, 52, 48, 12, CHOOSER},
    {LIST, WAVE_MELODY_LIST_IDS[4], "", 15, 64, 48, 12, CHOOSER},
    {LIST, WAVE_MELODY_LIST_IDS[5], "", 15, 76, 48, 12, CHOOSER},
    {LIST, WAVE_MELODY_LIST_IDS[6], "", 15, 88, 48, 12, CHOOSER},
    {LIST, WAVE_MELODY_LIST_IDS[7], "", 15, 100, 48, 12, CHOOSER},
    {TEXT, NO_ID, "０", 4, 18, 8, 8, 0},
    {TEXT, NO_ID, "１", 4, 30, 8, 8, 0},
    {TEXT, NO_ID, "２", 4, 42, 8, 8, 0},
    {TEXT, NO_ID, "３", 4, 54, 8, 8, 0},
    {TEXT, NO_ID, "４", 4, 66, 8, 8, 0},
    {TEXT, NO_ID, "５", 4, 78, 8, 8, 0},
    {TEXT, NO_ID, "６", 4, 90, 8, 8, 0},
    {TEXT, NO_ID, "７", 4, 102, 8, 8, 0},
    {LIST, WAVE_DRUM_LIST_IDS[0], "", 78, 16, 48, 12, CHOOSER},
    {LIST, WAVE_DRUM_LIST_IDS[1], "", 78, 28, 48, 12, CHOOSER},
    {LIST, WAVE_DRUM_LIST_IDS[2], "", 78, 40, 48, 12, CHOOSER},
    {LIST, WAVE_DRUM_LIST_IDS[3], "", 78, 52, 48, 12, CHOOSER},
    {LIST, WAVE_DRUM_LIST_IDS[4], "", 78, 64, 48, 12, CHOOSER},
    {LIST, WAVE_DRUM_LIST_IDS[5], "", 78, 76, 48, 12, CHOOSER},
    {LIST, WAVE_DRUM_LIST_IDS[6], "", 78, 88, 48, 12, CHOOSER},
    {LIST, WAVE_DRUM_LIST_IDS[7], "", 78, 100, 48, 12, CHOOSER},
    {TEXT, NO_ID, "⑧", 67, 18, 8, 8, 0},
    {TEXT, NO_ID, "⑨", 67, 30, 8, 8, 0},
    {TEXT, NO_ID, "⑩", 67, 42, 8, 8, 0},
    {TEXT, NO_ID, "⑪", 67, 54, 8, 8, 0},
    {TEXT, NO_ID, "⑫", 67, 66, 8, 8, 0},
    {TEXT, NO_ID, "⑬", 67, 78, 8, 8, 0},
    {TEXT, NO_ID, "⑭", 67, 90, 8, 8, 0},
    {TEXT, NO_ID, "⑮", 67, 102, 8, 8, 0},
    {TEXT, NO_ID, "Melody", 16, 4, 40, 8, 0},
    {TEXT, NO_ID, "Drams", 80, 4, 40, 8, 0},
    {TEXT, NO_ID, "Tr", 4, 4, 10, 10, 0},
    {TEXT, NO_ID, "Tr", 68, 4, 10, 10, 0},
};

// Range delete.
constexpr ControlTemplate DELETE_CONTROLS[] = {
    {DEFAULT_BUTTON, ID_OK, "Go!", 4, 32, 28, 14, 0},
    {BUTTON, ID_CANCEL, "Exit!", 36, 32, 36, 14, 0},
    {EDIT, DELETE_TRACK_ID, "", 4, 16, 20, 12, NUM},
    {EDIT, DELETE_FROM_ID, "", 28, 16, 20, 12, NUM},
    {EDIT, DELETE_TO_ID, "", 52, 16, 20, 12, NUM},
    {TEXT, NO_ID, "Track", 4, 4, 20, 8, 0},
    {TEXT, NO_ID, "From", 28, 4, 20, 8, 0},
    {TEXT, NO_ID, "To", 52, 4, 20, 8, 0},
};

// Range copy.
constexpr ControlTemplate COPY_CONTROLS[] = {
    {DEFAULT_BUTTON, ID_OK, "Go!", 15, 84, 36, 14, 0},
    {BUTTON, ID_CANCEL, "Exit!", 60, 84, 36, 14, 0},
    {EDIT, COPY_SOURCE_TRACK_ID, "", 8, 24, 12, 12, NUM},
    {EDIT, COPY_FROM_MEASURE_ID, "", 28, 24, 16, 12, NUM},
    {EDIT, COPY_FROM_STEP_ID, "", 48, 24, 12, 12, NUM},
    {TEXT, NO_ID, "Track", 8, 12, 16, 8, 0},
    {TEXT, NO_ID, "Meas", 28, 12, 16, 8, 0},
    {TEXT, NO_ID, "Beat", 48, 12, 16, 8, 0},
    {EDIT, COPY_TO_MEASURE_ID, "", 70, 24, 16, 12, NUM},
    {EDIT, COPY_TO_STEP_ID, "", 90, 24, 12, 12, NUM},
    {TEXT, NO_ID, "Meas", 70, 12, 16, 8, 0},
    {TEXT, NO_ID, "Beat", 90, 12, 16, 8, 0},
    {TEXT, NO_ID, "～", 61, 28, 8, 12, 0},
    {EDIT, COPY_DEST_TRACK_ID, "", 9, 65, 12, 12, NUM},
    {EDIT, COPY_DEST_MEASURE_ID, "", 29, 65, 16, 12, NUM},
    {EDIT, COPY_DEST_STEP_ID, "", 49, 65, 12, 12, NUM},
    {EDIT, COPY_REPEAT_ID, "", 88, 63, 12, 12, NUM},
    {TEXT, NO_ID, "回数", 72, 65, 15, 8, 0},
    {GROUP, NO_ID, "コピー元", 4, 4, 104, 36, 0},
    {GROUP, NO_ID, "コピー先", 4, 44, 64, 37, 0},
    {TEXT, NO_ID, "Track", 9, 53, 16, 8, 0},
    {TEXT, NO_ID, "Meas", 29, 53, 16, 8, 0},
    {TEXT, NO_ID, "Beat", 49, 53, 16, 8, 0},
    {TEXT, NO_ID, "：", 20, 25, 8, 12, 0},
    {TEXT, NO_ID, "：", 21, 68, 8, 12, 0},
};

// The three range shifts share one layout; only the static "値" moves.
#define SHIFT_CONTROLS(value_x, value_y)                                                        \
  {                                                                                             \
    {DEFAULT_BUTTON, ID_OK, "Go!", 8, 64, 32, 14, 0},                                           \
        {BUTTON, ID_CANCEL, "Exit!", 44, 64, 32, 14, 0},                                        \
        {RADIO, SHIFT_ADD_ID, "↑", 28, 44, 24, 10, 0},                                          \
        {RADIO, SHIFT_SUBTRACT_ID, "↓", 56, 44, 20, 10, 0},                                     \
        {EDIT, SHIFT_TRACK_ID, "", 8, 16, 12, 12, NUM},                                         \
        {EDIT, SHIFT_FROM_ID, "", 36, 16, 16, 12, NUM}, {TEXT, NO_ID, "Track", 8, 4, 16, 8, 0}, \
        {TEXT, SHIFT_FROM_LABEL_ID, "From", 36, 4, 16, 8, 0},                                   \
        {EDIT, SHIFT_TO_ID, "", 64, 16, 16, 12, NUM}, {TEXT, NO_ID, "to", 64, 4, 8, 8, 0},      \
        {TEXT, NO_ID, "～", 56, 16, 8, 12, 0}, {TEXT, NO_ID, "：", 24, 16, 8, 12, 0},           \
        {EDIT, SHIFT_AMOUNT_ID, "", 4, 44, 16, 12, NUM},                                        \
        {TEXT, NO_ID, "値", value_x, value_y, 8, 8, 0},                                         \
        {GROUP, NO_ID, "加算／減算", 24, 32, 56, 28, 0},                                        \
  }

// The arguments place the "値" caption above the amount field, whose top is at y 44. The caption is
// 8 units high, so at y 32 it ends at 40, leaving 4 units free.
constexpr ControlTemplate PAN_CONTROLS[] = SHIFT_CONTROLS(9, 32);
// Ends at 33 + 8 = 41. The ids are the same in all three shift tables, so a control's id does not
// tell which of the dialogs it belongs to; that has to come from the template.
constexpr ControlTemplate TRANS_CONTROLS[] = SHIFT_CONTROLS(8, 33);
// Ends at 34 + 8 = 42, the closest of the three to the field. A value_y above 36 would make the
// caption overlap the field at 44.
constexpr ControlTemplate VOLUME_CONTROLS[] = SHIFT_CONTROLS(8, 34);
#undef SHIFT_CONTROLS

// Note usage: used and free counts of the sixteen tracks.
constexpr ControlTemplate USED_CONTROLS[] = {
    {DEFAULT_BUTTON, ID_OK, "Ok!", 60, 120, 56, 14, 0},
    {EDIT, USAGE_FIELD_IDS[0], "", 20, 16, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[1], "", 20, 28, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[2], "", 20, 40, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[3], "", 20, 52, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[4], "", 20, 64, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[5], "", 20, 76, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[6], "", 20, 88, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[7], "", 20, 100, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[8], "", 104, 16, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[9], "", 104, 28, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[10], "", 104, 40, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[11], "", 104, 52, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[12], "", 104, 64, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[13], "", 104, 76, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[14], "", 104, 88, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[15], "", 104, 100, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[24], "", 136, 16, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[25], "", 136, 28, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[26], "", 136, 40, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[27], "", 136, 52, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[28], "", 136, 64, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[29], "", 136, 76, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[30], "", 136, 88, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[31], "", 136, 100, 28, 12, READ_ONLY_NUM},
    {TEXT, NO_ID, "０", 8, 18, 8, 8, 0},
    {TEXT, NO_ID, "１", 8, 30, 8, 8, 0},
    {TEXT, NO_ID, "２", 8, 42, 8, 8, 0},
    {TEXT, NO_ID, "３", 8, 54, 8, 8, 0},
    {TEXT, NO_ID, "４", 8, 66, 8, 8, 0},
    {TEXT, NO_ID, "５", 8, 78, 8, 8, 0},
    {TEXT, NO_ID, "６", 8, 90, 8, 8, 0},
    {TEXT, NO_ID, "７", 8, 102, 8, 8, 0},
    {TEXT, NO_ID, "⑧", 92, 18, 8, 8, 0},
    {TEXT, NO_ID, "⑨", 92, 30, 8, 8, 0},
    {TEXT, NO_ID, "⑩", 92, 42, 8, 8, 0},
    {TEXT, NO_ID, "⑪", 92, 54, 8, 8, 0},
    {TEXT, NO_ID, "⑫", 92, 66, 8, 8, 0},
    {TEXT, NO_ID, "⑬", 92, 78, 8, 8, 0},
    {TEXT, NO_ID, "⑭", 92, 90, 8, 8, 0},
    {TEXT, NO_ID, "⑮", 92, 102, 8, 8, 0},
    {TEXT, NO_ID, "使用中", 20, 4, 24, 8, 0},
    {TEXT, NO_ID, "残り", 52, 4, 16, 8, 0},
    {EDIT, USAGE_FIELD_IDS[16], "", 52, 16, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[17], "", 52, 28, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[18], "", 52, 40, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[19], "", 52, 52, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[20], "", 52, 64, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[21], "", 52, 76, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[22], "", 52, 88, 28, 12, READ_ONLY_NUM},
    {EDIT, USAGE_FIELD_IDS[23], "", 52, 100, 28, 12, READ_ONLY_NUM},
    {TEXT, NO_ID, "使用中", 104, 4, 24, 8, 0},
    {TEXT, NO_ID, "残り", 136, 4, 16, 8, 0},
    {TEXT, NO_ID, "Tr", 7, 4, 10, 10, 0},
    {TEXT, NO_ID, "Tr", 92, 4, 10, 10, 0},
};

// The about box: release date and credit line.
constexpr ControlTemplate MEMO_CONTROLS[] = {
    {DEFAULT_BUTTON, ID_OK, "Exit!", 24, 44, 40, 14, 0},
    {TEXT, NO_ID, "Dec/22/2026", 20, 16, 52, 8, 0},
    {TEXT, NO_ID, "by Murvane team", 20, 28, 52, 8, 0},
};

// The sound output's state: labels on the left, read-outs on the right.
constexpr ControlTemplate SOUND_CONTROLS[] = {
    {DEFAULT_BUTTON, ID_OK, "Ok!", 72, 106, 44, 14, 0},
    {TEXT, NO_ID, "出力", 6, 6, 60, 8, 0},
    {TEXT, SOUND_OUTPUT_ID, "-", 68, 6, 116, 8, 0},
    {TEXT, NO_ID, "レート", 6, 18, 60, 8, 0},
    {TEXT, SOUND_RATE_ID, "-", 68, 18, 116, 8, 0},
    {TEXT, NO_ID, "ブロック", 6, 30, 60, 8, 0},
    {TEXT, SOUND_BLOCK_ID, "-", 68, 30, 116, 8, 0},
    {TEXT, NO_ID, "要求レイテンシ", 6, 42, 60, 8, 0},
    {TEXT, SOUND_ASKED_ID, "-", 68, 42, 116, 8, 0},
    {TEXT, NO_ID, "実レイテンシ", 6, 54, 60, 8, 0},
    {TEXT, SOUND_REPORTED_ID, "-", 68, 54, 116, 8, 0},
    {TEXT, NO_ID, "アンダーラン", 6, 66, 60, 8, 0},
    {TEXT, SOUND_UNDERRUNS_ID, "-", 68, 66, 116, 8, 0},
    {TEXT, NO_ID, "最長レンダリング", 6, 78, 60, 8, 0},
    {TEXT, SOUND_RENDER_ID, "-", 68, 78, 116, 8, 0},
    {TEXT, NO_ID, "優先度", 6, 90, 60, 8, 0},
    {TEXT, SOUND_PRIORITY_ID, "-", 68, 90, 116, 8, 0},
};

// The player panel.
constexpr const char* MEASURE_TIP = "演奏位置の小節";
// The order of the rows is the tab order and differs from the order on screen: play, stop and
// rewind are listed in that order, but their x positions 27, 51 and 3 put rewind on the left. The
// buttons are 20 wide and 24 apart. The "Meas" caption shares its tip with the measure field, so
// pointing at either gives the same explanation.
constexpr ControlTemplate PLAYER_CONTROLS[] = {
    {BUTTON, PLAYER_PLAY_ID, "再生", 27, 19, 20, 12, 0,
     "再生 (Space): 編集画面の左端の小節から演奏します"},
    {BUTTON, PLAYER_STOP_ID, "停止", 51, 19, 20, 12, 0, "停止 (Space): 演奏を止めます"},
    {BUTTON, PLAYER_REWIND_ID, "始め", 3, 19, 20, 12, 0, "始め: 曲の先頭に戻ります (停止中だけ)"},
    {EDIT, PLAYER_STEP_ID, "", 51, 3, 16, 12, READ_OUT_RIGHT, "演奏位置の小節の中のステップ"},
    {EDIT, PLAYER_MEASURE_ID, "", 31, 3, 16, 12, READ_OUT, MEASURE_TIP},
    {TEXT, NO_ID, "Meas", 12, 5, 16, 8, 0, MEASURE_TIP},
};

// The track panel: one button per track, wide enough for the circled numbers. Each button's
// tip names its track, its presses and the marks its caption can carry.
#define TRACK_TIP(kind, number)                                                  \
  kind "トラック " number                                                        \
       "\n左: 編集トラック / 右: ミュート / 中・Shift+右: ソロ" \
       "\n赤: ミュート中 / 黄色・太字: ソロ / 灰色: 他のソロで無音"
// Shared by the field and its "Wait" caption, so the two cannot drift apart. The panel just shows
// the value; the field that changes it is SETTINGS_WAIT_ID in the song settings.
constexpr const char* WAIT_TIP = "ウエイト: 1ステップのミリ秒 (「曲設定」で変えます)";
// Shared in the same way by the current track field and its "Tr" caption.
constexpr const char* CURRENT_TIP = "編集トラック: 編集画面に出ているトラック";
// Button i stands at x = 30 + 11 * (i % 8), in the row at y 4 for tracks 0 to 7 and at y 16 for 8
// to 15. Track 13, for example, is at 30 + 11 * 5 = 85, 16. The buttons are 10 wide, which leaves
// one unit between neighbours. TRACK_TIP joins its arguments to the rest by placing string
// literals side by side, so both must be literals; a variable would not compile.
constexpr ControlTemplate TRACK_CONTROLS[] = {
    {BUTTON, TRACK_BUTTON_IDS[0], "0", 30, 4, 10, 12, 0, TRACK_TIP("メロディ", "0")},
    {BUTTON, TRACK_BUTTON_IDS[1], "1", 41, 4, 10, 12, 0, TRACK_TIP("メロディ", "1")},
    {BUTTON, TRACK_BUTTON_IDS[2], "2", 52, 4, 10, 12, 0, TRACK_TIP("メロディ", "2")},
    {BUTTON, TRACK_BUTTON_IDS[3], "3", 63, 4, 10, 12, 0, TRACK_TIP("メロディ", "3")},
    {BUTTON, TRACK_BUTTON_IDS[4], "4", 74, 4, 10, 12, 0, TRACK_TIP("メロディ", "4")},
    {BUTTON, TRACK_BUTTON_IDS[5], "5", 85, 4, 10, 12, 0, TRACK_TIP("メロディ", "5")},
    {BUTTON, TRACK_BUTTON_IDS[6], "6", 96, 4, 10, 12, 0, TRACK_TIP("メロディ", "6")},
    {BUTTON, TRACK_BUTTON_IDS[7], "7", 107, 4, 10, 12, 0, TRACK_TIP("メロディ", "7")},
    {BUTTON, TRACK_BUTTON_IDS[8], "⑧", 30, 16, 10, 12, 0, TRACK_TIP("ドラム", "8")},
    {BUTTON, TRACK_BUTTON_IDS[9], "⑨", 41, 16, 10, 12, 0, TRACK_TIP("ドラム", "9")},
    {BUTTON, TRACK_BUTTON_IDS[10], "⑩", 52, 16, 10, 12, 0, TRACK_TIP("ドラム", "10")},
    {BUTTON, TRACK_BUTTON_IDS[11], "⑪", 63, 16, 10, 12, 0, TRACK_TIP("ドラム", "11")},
    {BUTTON, TRACK_BUTTON_IDS[12], "⑫", 74, 16, 10, 12, 0, TRACK_TIP("ドラム", "12")},
    {BUTTON, TRACK_BUTTON_IDS[13], "⑬", 85, 16, 10, 12, 0, TRACK_TIP("ドラム", "13")},
    {BUTTON, TRACK_BUTTON_IDS[14], "⑭", 96, 16, 10, 12, 0, TRACK_TIP("ドラム", "14")},
    {BUTTON, TRACK_BUTTON_IDS[15], "⑮", 107, 16, 10, 12, 0, TRACK_TIP("ドラム", "15")},
    {TEXT, NO_ID, "Melody", 4, 6, 24, 8, 0, "メロディトラック 0〜7: 波形を鳴らします"},
    {TEXT, NO_ID, "Drams", 4, 17, 24, 8, 0, "ドラムトラック 8〜15: ドラムの音を鳴らします"},
    {EDIT, TRACK_WAIT_ID, "", 137, 3, 18, 12, READ_OUT_RIGHT, WAIT_TIP},
    {EDIT, TRACK_CURRENT_ID, "", 137, 15, 18, 12, READ_OUT_RIGHT, CURRENT_TIP},
    {TEXT, NO_ID, "Tr", 127, 17, 8, 12, 0, CURRENT_TIP},
    {TEXT, NO_ID, "Wait", 120, 5, 15, 12, 0, WAIT_TIP},
};
#undef TRACK_TIP

// The loop passes of an export, whether the session's mute and solo apply, and whether each
// track is written to a file of its own (below the buttons, which keep their places). The
// field comes first, so that it has the focus and a number can be typed at once.
// The check boxes stand together above the buttons, the first two as in the MIDI export's.
constexpr ControlTemplate EXPORT_CONTROLS[] = {
    {EDIT, EXPORT_PASSES_ID, "", 68, 6, 20, 12, NUM_RIGHT},
    {DEFAULT_BUTTON, ID_OK, "Ok!", 8, 89, 36, 14, 0},
    {BUTTON, ID_CANCEL, "No!", 52, 89, 36, 14, 0},
    {TEXT, NO_ID, "ループ回数（1～99）", 4, 8, 62, 8, 0},
    {CHECK, EXPORT_MUTES_ID, "ミュートを反映", 4, 21, 88, 12, 0},
    {CHECK, EXPORT_STEMS_ID, "トラックごとに書き出す", 4, 34, 88, 12, 0},
    {CHECK, EXPORT_GAME_LOOP_ID, "ゲーム用ループ", 4, 47, 88, 12, 0},
    {CHECK, EXPORT_LOUDNESS_ID, "ラウドネスを揃える", 4, 60, 88, 12, 0},
    // The target's digits after a fixed minus: "-[14] LUFS" (every field takes digits only).
    {TEXT, NO_ID, "-", 40, 75, 6, 8, 0},
    {EDIT, EXPORT_LOUDNESS_LUFS_ID, "", 46, 73, 20, 12, NUM_RIGHT},
    {TEXT, NO_ID, "LUFS", 68, 75, 24, 8, 0},
};

// The passes, mutes and game loop controls use the same ids as in EXPORT_CONTROLS, but not always
// the same places: the game loop box is at y 34 here, where the sound export has its box for
// separate track files. Tell the boxes apart by id, not by position. The passes field is first
// here too, so it gets the focus.
constexpr ControlTemplate MIDI_EXPORT_CONTROLS[] = {
    {EDIT, EXPORT_PASSES_ID, "", 68, 6, 20, 12, NUM_RIGHT},
    {DEFAULT_BUTTON, ID_OK, "Ok!", 8, 49, 36, 14, 0},
    {BUTTON, ID_CANCEL, "No!", 52, 49, 36, 14, 0},
    {TEXT, NO_ID, "ループ回数（1～99）", 4, 8, 62, 8, 0},
    {CHECK, EXPORT_MUTES_ID, "ミュートを反映", 4, 21, 88, 12, 0},
    {CHECK, EXPORT_GAME_LOOP_ID, "ゲーム用ループ", 4, 34, 88, 12, 0},
};

// The list takes y 4 to 105 and the buttons start at 109. Both the list and the cancel button end
// at x 216, so a wider list means moving the buttons as well.
constexpr ControlTemplate RESTORE_CONTROLS[] = {
    {LIST, RESTORE_LIST_ID, "", 4, 4, 212, 101, CHOOSER},
    {DEFAULT_BUTTON, ID_OK, "Ok!", 120, 109, 44, 14, 0},
    {BUTTON, ID_CANCEL, "No!", 172, 109, 44, 14, 0},
};

}  // namespace

// The one template that adds DS_SYSMENU to the common style. In its table the frequency field with
// index i is at y = 14 + 16 * i, so index 5 is at 94, but the rows run 2 to 7 and then 0 and 1,
// which is the order the Tab key follows.
const DialogTemplate DLGSETTING = {
    "DLGSETTING", "曲設定", 0, 0, 131, 151, MODAL_CENTRED | DS_SYSMENU, FONT, 9, SETTING_CONTROLS};
// Melody list i and drum list i share a line at y = 16 + 12 * i, and drum list i belongs to track
// 8 + i. Drum list 5 is therefore at y 76, beside the caption "⑬".
const DialogTemplate DLGWAVE = {"DLGWAVE", "波形選択",    0,    0, 134,
                                135,       MODAL_CENTRED, FONT, 9, WAVE_CONTROLS};
// The fields under the "Beat" captions carry the STEP ids, so look for them by those. The repeat
// count stands outside both frames because it belongs to neither the source nor the destination.
const DialogTemplate DLGCOPY = {"DLGCOPY", "コピー",      0,    0, 111,
                                101,       MODAL_CENTRED, FONT, 9, COPY_CONTROLS};
// This and the next two templates have the same size because their tables come from one layout. If
// that layout grows, all three sizes must follow: its frame ends at x 80 and its buttons at y 78,
// within 86 by 83.
const DialogTemplate DLGPAN = {"DLGPAN", "範囲パンポット変更", 0,    0, 86,
                               83,       MODAL_CENTRED,        FONT, 9, PAN_CONTROLS};
// Differs from its neighbours in name, title and table; the controls and their ids are the same.
const DialogTemplate DLGTRANS = {"DLGTRANS", "トランスポート変更", 0,    0, 86,
                                 83,         MODAL_CENTRED,        FONT, 9, TRANS_CONTROLS};
// The table is given by its name with no count beside it, here as in the other templates, so
// adding a row to a table needs no second number changed.
const DialogTemplate DLGVOLUME = {"DLGVOLUME", "範囲ボリューム変更", 0,    0, 86,
                                  83,          MODAL_CENTRED,        FONT, 9, VOLUME_CONTROLS};
// Three columns 24 units apart, at x 4, 28 and 52, each a caption with its field below.
const DialogTemplate DLGDELETE = {"DLGDELETE", "範囲消去",    0,    0, 78,
                                  51,          MODAL_CENTRED, FONT, 9, DELETE_CONTROLS};
// Fields 0 to 15 are the used counts and 16 to 31 the free ones, so track n has its pair at n and
// n + 16. Track 9 shows fields 9 and 25, both at y 28. The rows are not in index order: 24 to 31
// come before 16 to 23, so go by the index and not by the row.
const DialogTemplate DLGUSED = {"DLGUSED", "使用音譜数",  0,    0, 175,
                                139,       MODAL_CENTRED, FONT, 9, USED_CONTROLS};
// The date and the credit are fixed texts without ids, so changing them means editing the table.
const DialogTemplate DLGMEMO = {"DLGMEMO", "メモ",        0,    0, 87,
                                63,        MODAL_CENTRED, FONT, 9, MEMO_CONTROLS};
// A panel, so 320, 180 is its real starting position, unlike the zeros of the centred dialogs.
const DialogTemplate PLAYER = {"PLAYER", "プレイヤー", 320,  180, 75,
                               35,       PANEL,        FONT, 9,   PLAYER_CONTROLS};
// Placed at 235, 238, below the player panel, which ends at y 180 + 35 = 215. If either one is
// moved or made taller, check that they still do not overlap.
const DialogTemplate TRACK = {"TRACK", "編集トラック", 235,  238, 159,
                              31,      PANEL,          FONT, 9,   TRACK_CONTROLS};
// The height follows from the stack of rows: four boxes 13 units apart from y 21, the loudness
// target at 73 and the buttons from 89 to 103, inside 108. Another box means moving everything
// below it and raising this height by 13.
const DialogTemplate DLGEXPORT = {"DLGEXPORT", "音声書き出し", 0,    0, 96,
                                  108,         MODAL_CENTRED,  FONT, 9, EXPORT_CONTROLS};
// As wide as the sound export, but 39 units lower in height, having two boxes fewer and no
// loudness row.
const DialogTemplate DLGMIDIEXPORT = {
    "DLGMIDIEXPORT", "MIDI書き出し", 0, 0, 96, 69, MODAL_CENTRED, FONT, 9, MIDI_EXPORT_CONTROLS};
// Its width of 220 leaves 4 units to the right of the list, the same as on the left.
const DialogTemplate DLGRESTORE = {"DLGRESTORE", "復元",        0,    0, 220,
                                   127,          MODAL_CENTRED, FONT, 9, RESTORE_CONTROLS};
const DialogTemplate DLGSOUND = {"DLGSOUND", "音声の状態",  0,    0, 188,
                                 126,        MODAL_CENTRED, FONT, 9, SOUND_CONTROLS};

// Returns a view of a table of pointers, not copies, so a template found through it is the same
// object as the named constant. A new template must be added to this list by hand: without that it
// compiles and can be used by name in code, but FindDialogTemplate does not find it.
std::span<const DialogTemplate* const> AllDialogTemplates() {
  // Static, because the returned span does not own what it points to; an ordinary local array
  // would be gone when the function returns.
  static const DialogTemplate* const all[] = {&DLGSETTING,    &DLGWAVE,    &DLGCOPY,   &DLGPAN,
                                              &DLGTRANS,      &DLGVOLUME,  &DLGDELETE, &DLGUSED,
                                              &DLGMEMO,       &PLAYER,     &TRACK,     &DLGEXPORT,
                                              &DLGMIDIEXPORT, &DLGRESTORE, &DLGSOUND};
  // The span takes its length from the array type, so the count of fifteen is written nowhere and
  // cannot fall out of step with the list.
  return all;
}

// Looks a template up by the name stored in it, which is spelled like its constant: "DLGPAN" gives
// &DLGPAN. The two panels have no DLG prefix, so theirs are "PLAYER" and "TRACK". The result
// points to a constant that lives as long as the program and must not be freed.
const DialogTemplate* FindDialogTemplate(std::string_view name) {
  for (const DialogTemplate* t : AllDialogTemplates()) {
    // Compares the characters, since the left side is a string_view, and the match must be exact:
    // "Player" does not find "PLAYER". The first match wins, so two templates with one name would
    // hide the later one.
    if (name == t->name) return t;
  }
  // Reached for an unknown name and also for an empty one, as no template has an empty name.
  // Callers have to test for null before using the result.
  return nullptr;
}
