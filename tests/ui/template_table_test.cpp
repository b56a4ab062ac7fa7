// Each dialog template against a second, independent entry of its table: kinds, ids, texts,
// positions and sizes in tab order, the repeated rows given by their formulas; and the styles,
// sizes and captions of the dialogs.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "resources/templates.h"

namespace {

// Holds the dialog and menu templates of resources/templates.h to literal values written out here.
// Each dialog has an array of rows, an `Expected` entry ties it to its template, caption and size,
// and `ExpectRows` walks both in step, so a control's index counts as much as its contents. The
// later tests check window flags, control flags and the menu, the flags by rules that run over the
// templates instead of tables. No test opens a window or changes a template, so they can run in
// any order; a layout change has to be made in both places.
constexpr ControlKind DEFAULT_BUTTON = ControlKind::DEFAULT_PUSH_BUTTON;
constexpr ControlKind BUTTON = ControlKind::PUSH_BUTTON;
constexpr ControlKind RADIO = ControlKind::AUTO_RADIO_BUTTON;
constexpr ControlKind EDIT = ControlKind::EDIT;
constexpr ControlKind TEXT = ControlKind::STATIC_TEXT;
constexpr ControlKind GROUP = ControlKind::GROUP_BOX;
constexpr ControlKind LIST = ControlKind::LIST_BOX;
constexpr ControlKind CHECK = ControlKind::AUTO_CHECK_BOX;

// One expected control. The arrays fill it by position, so a new or moved member shifts every
// literal: {BUTTON, 2, "No!", 40, 132, 32, 14} is a push button with id 2 at (40, 132), 32 wide
// and 14 high. Id -1 stands on labels and group boxes that share it, so it identifies no single
// control.
struct Row {
  ControlKind kind;
  int id;
  // An empty string is still compared and demands an empty text; only nullptr skips the check.
  const char* text;  // nullptr: any text
  int x, y, width, height;
};

// The frequency column runs by its label digit n: box at y = 14 + 16n, label at 17 + 16n. Digits 0
// and 1 (ids 1014 and 1015) are listed after 2 to 7, and digit 0's label comes after 7's, so
// neither ids nor list order follow the digits.
const Row DLGSETTING_ROWS[] = {
    {DEFAULT_BUTTON, 1, "Ok!", 4, 132, 32, 14},
    {BUTTON, 2, "No!", 40, 132, 32, 14},
    {LIST, 1001, "", 4, 84, 68, 44},
    {EDIT, 1005, "", 40, 4, 28, 12},
    {TEXT, -1, "ウエイト", 15, 5, 24, 10},
    {EDIT, 1004, "", 48, 32, 16, 12},
    {TEXT, -1, "あたま", 21, 34, 20, 8},
    {EDIT, 1006, "", 48, 48, 16, 12},
    {TEXT, -1, "おわり", 21, 49, 20, 8},
    {GROUP, -1, "リピート範囲", 4, 20, 68, 48},
    {GROUP, -1, "周波数（1000）", 76, 4, 49, 140},
    {EDIT, 1007, "", 91, 46, 28, 12},
    {EDIT, 1009, "", 91, 62, 28, 12},
    {EDIT, 1010, "", 91, 78, 28, 12},
    {EDIT, 1011, "", 91, 94, 28, 12},
    {EDIT, 1012, "", 91, 110, 28, 12},
    {EDIT, 1013, "", 91, 126, 28, 12},
    {EDIT, 1014, "", 91, 14, 28, 12},
    {EDIT, 1015, "", 91, 30, 28, 12},
    {TEXT, -1, "１", 81, 33, 8, 8},
    {TEXT, -1, "２", 81, 49, 8, 8},
    {TEXT, -1, "３", 81, 65, 8, 8},
    {TEXT, -1, "４", 81, 81, 8, 8},
    {TEXT, -1, "５", 81, 97, 8, 8},
    {TEXT, -1, "６", 81, 113, 8, 8},
    {TEXT, -1, "７", 81, 129, 8, 8},
    {TEXT, -1, "０", 81, 17, 8, 8},
    {TEXT, -1, "表示グリッド", 10, 72, 40, 8},
};
// Both columns put row n's chooser at y = 16 + 12n and its label 2 lower; n = 2 gives 40 and 42.
// The ids jump (1014, 1015, 1007, 1009 on the left; 1016, 1017, 1008, 1018 on the right), so they
// can't be computed from n.
const Row DLGWAVE_ROWS[] = {
    {DEFAULT_BUTTON, 1, "Exit!", 4, 117, 124, 14},
    {LIST, 1014, "", 15, 16, 48, 12},
    {LIST, 1015, "", 15, 28, 48, 12},
    {LIST, 1007, "", 15, 40, 48, 12},
    {LIST, 1009, "", 15, 52, 48, 12},
    {LIST, 1010, "", 15, 64, 48, 12},
    {LIST, 1011, "", 15, 76, 48, 12},
    {LIST, 1012, "", 15, 88, 48, 12},
    {LIST, 1013, "", 15, 100, 48, 12},
    {TEXT, -1, "０", 4, 18, 8, 8},
    {TEXT, -1, "１", 4, 30, 8, 8},
    {TEXT, -1, "２", 4, 42, 8, 8},
    {TEXT, -1, "３", 4, 54, 8, 8},
    {TEXT, -1, "４", 4, 66, 8, 8},
    {TEXT, -1, "５", 4, 78, 8, 8},
    {TEXT, -1, "６", 4, 90, 8, 8},
    {TEXT, -1, "７", 4, 102, 8, 8},
    {LIST, 1016, "", 78, 16, 48, 12},
    {LIST, 1017, "", 78, 28, 48, 12},
    {LIST, 1008, "", 78, 40, 48, 12},
    {LIST, 1018, "", 78, 52, 48, 12},
    {LIST, 1019, "", 78, 64, 48, 12},
    {LIST, 1020, "", 78, 76, 48, 12},
    {LIST, 1021, "", 78, 88, 48, 12},
    {LIST, 1022, "", 78, 100, 48, 12},
    {TEXT, -1, "⑧", 67, 18, 8, 8},
    {TEXT, -1, "⑨", 67, 30, 8, 8},
    {TEXT, -1, "⑩", 67, 42, 8, 8},
    {TEXT, -1, "⑪", 67, 54, 8, 8},
    {TEXT, -1, "⑫", 67, 66, 8, 8},
    {TEXT, -1, "⑬", 67, 78, 8, 8},
    {TEXT, -1, "⑭", 67, 90, 8, 8},
    {TEXT, -1, "⑮", 67, 102, 8, 8},
    {TEXT, -1, "Melody", 16, 4, 40, 8},
    {TEXT, -1, "Drams", 80, 4, 40, 8},
    {TEXT, -1, "Tr", 4, 4, 10, 10},
    {TEXT, -1, "Tr", 68, 4, 10, 10},
};
// Two rows share a source line here; the order is left to right, then down. Boxes and their
// captions share x = 4, 28 and 52.
const Row DLGDELETE_ROWS[] = {
    {DEFAULT_BUTTON, 1, "Go!", 4, 32, 28, 14}, {BUTTON, 2, "Exit!", 36, 32, 36, 14},
    {EDIT, 1004, "", 4, 16, 20, 12},           {EDIT, 1018, "", 28, 16, 20, 12},
    {EDIT, 1019, "", 52, 16, 20, 12},          {TEXT, -1, "Track", 4, 4, 20, 8},
    {TEXT, -1, "From", 28, 4, 20, 8},          {TEXT, -1, "To", 52, 4, 20, 8},
};
// The gaps are tight: the start's beat box ends at 48 + 12 = 60, the "～" covers 61 to 69 and the
// end's first box begins at 70. The destination's first "：" starts at 21, just where its track box
// (9 + 12) ends.
const Row DLGCOPY_ROWS[] = {
    {DEFAULT_BUTTON, 1, "Go!", 15, 84, 36, 14},
    {BUTTON, 2, "Exit!", 60, 84, 36, 14},
    {EDIT, 1026, "", 8, 24, 12, 12},
    {EDIT, 1027, "", 28, 24, 16, 12},
    {EDIT, 1028, "", 48, 24, 12, 12},
    {TEXT, -1, "Track", 8, 12, 16, 8},
    {TEXT, -1, "Meas", 28, 12, 16, 8},
    {TEXT, -1, "Beat", 48, 12, 16, 8},
    // The range's end and the "～" before it stand a little further right than first drawn,
    // so the "～" keeps clear of the boxes on both sides.
    {EDIT, 1020, "", 70, 24, 16, 12},
    {EDIT, 1021, "", 90, 24, 12, 12},
    {TEXT, -1, "Meas", 70, 12, 16, 8},
    {TEXT, -1, "Beat", 90, 12, 16, 8},
    {TEXT, -1, "～", 61, 28, 8, 12},
    {EDIT, 1005, "", 9, 65, 12, 12},
    {EDIT, 1022, "", 29, 65, 16, 12},
    {EDIT, 1023, "", 49, 65, 12, 12},
    {EDIT, 1025, "", 88, 63, 12, 12},
    {TEXT, -1, "回数", 72, 65, 15, 8},
    {GROUP, -1, "コピー元", 4, 4, 104, 36},
    {GROUP, -1, "コピー先", 4, 44, 64, 37},
    {TEXT, -1, "Track", 9, 53, 16, 8},
    {TEXT, -1, "Meas", 29, 53, 16, 8},
    {TEXT, -1, "Beat", 49, 53, 16, 8},
    {TEXT, -1, "：", 20, 25, 8, 12},
    {TEXT, -1, "：", 21, 68, 8, 12},  // clear of the destination track box
};
// Shared by DLGPAN, DLGTRANS and DLGVOLUME, which must therefore agree in every control but the
// "値" label. That row's 0, 0 is never compared: `ExpectRows` puts the dialog's own position in its
// place.
const Row SHIFT_ROWS[] = {
    {DEFAULT_BUTTON, 1, "Go!", 8, 64, 32, 14}, {BUTTON, 2, "Exit!", 44, 64, 32, 14},
    {RADIO, 1029, "↑", 28, 44, 24, 10},        {RADIO, 1030, "↓", 56, 44, 20, 10},
    {EDIT, 1032, "", 8, 16, 12, 12},           {EDIT, 1033, "", 36, 16, 16, 12},
    {TEXT, -1, "Track", 8, 4, 16, 8},          {TEXT, 1031, "From", 36, 4, 16, 8},
    {EDIT, 1022, "", 64, 16, 16, 12},          {TEXT, -1, "to", 64, 4, 8, 8},
    {TEXT, -1, "～", 56, 16, 8, 12},           {TEXT, -1, "：", 24, 16, 8, 12},
    {EDIT, 1004, "", 4, 44, 16, 12},           {TEXT, -1, "値", 0, 0, 8, 8},
    {GROUP, -1, "加算／減算", 24, 32, 56, 28},
};
// Ids are unique only within a dialog: 1017 is "始め" here and track button "3" in the track panel.
// The right-hand box (1005, x = 51) comes before the left-hand one (1006, x = 31).
const Row PLAYER_ROWS[] = {
    {BUTTON, 1002, "再生", 27, 19, 20, 12}, {BUTTON, 1003, "停止", 51, 19, 20, 12},
    {BUTTON, 1017, "始め", 3, 19, 20, 12},  {EDIT, 1005, "", 51, 3, 16, 12},
    {EDIT, 1006, "", 31, 3, 16, 12},        {TEXT, -1, "Meas", 12, 5, 16, 8},
};
// The track panel's buttons are wide enough for the circled numbers of the Japanese font, so
// the panel is wider and sits further left than it was first drawn.
const Row TRACK_ROWS[] = {
    {BUTTON, 1014, "0", 30, 4, 10, 12},  {BUTTON, 1015, "1", 41, 4, 10, 12},
    {BUTTON, 1016, "2", 52, 4, 10, 12},  {BUTTON, 1017, "3", 63, 4, 10, 12},
    {BUTTON, 1018, "4", 74, 4, 10, 12},  {BUTTON, 1019, "5", 85, 4, 10, 12},
    {BUTTON, 1020, "6", 96, 4, 10, 12},  {BUTTON, 1021, "7", 107, 4, 10, 12},
    {BUTTON, 1023, "⑧", 30, 16, 10, 12}, {BUTTON, 1024, "⑨", 41, 16, 10, 12},
    {BUTTON, 1025, "⑩", 52, 16, 10, 12}, {BUTTON, 1026, "⑪", 63, 16, 10, 12},
    {BUTTON, 1027, "⑫", 74, 16, 10, 12}, {BUTTON, 1028, "⑬", 85, 16, 10, 12},
    {BUTTON, 1029, "⑭", 96, 16, 10, 12}, {BUTTON, 1030, "⑮", 107, 16, 10, 12},
    {TEXT, -1, "Melody", 4, 6, 24, 8},   {TEXT, -1, "Drams", 4, 17, 24, 8},
    {EDIT, 1004, "", 137, 3, 18, 12},    {EDIT, 1005, "", 137, 15, 18, 12},
    {TEXT, -1, "Tr", 127, 17, 8, 12},    {TEXT, -1, "Wait", 120, 5, 15, 12},
};
// Row n stands at y = 16 + 12n in all four box columns, with labels 2 lower. The column at x = 52
// comes only after the labels, and two columns have a first id out of step: 1004 then 1012
// onwards, 1063 then 1071 onwards. For n = 5 the boxes at y = 76 are 1016, 1075, 1048 and 1056.
const Row DLGUSED_ROWS[] = {
    {DEFAULT_BUTTON, 1, "Ok!", 60, 120, 56, 14},
    {EDIT, 1004, "", 20, 16, 28, 12},
    {EDIT, 1012, "", 20, 28, 28, 12},
    {EDIT, 1013, "", 20, 40, 28, 12},
    {EDIT, 1014, "", 20, 52, 28, 12},
    {EDIT, 1015, "", 20, 64, 28, 12},
    {EDIT, 1016, "", 20, 76, 28, 12},
    {EDIT, 1017, "", 20, 88, 28, 12},
    {EDIT, 1018, "", 20, 100, 28, 12},
    {EDIT, 1043, "", 104, 16, 28, 12},
    {EDIT, 1044, "", 104, 28, 28, 12},
    {EDIT, 1045, "", 104, 40, 28, 12},
    {EDIT, 1046, "", 104, 52, 28, 12},
    {EDIT, 1047, "", 104, 64, 28, 12},
    {EDIT, 1048, "", 104, 76, 28, 12},
    {EDIT, 1049, "", 104, 88, 28, 12},
    {EDIT, 1050, "", 104, 100, 28, 12},
    {EDIT, 1051, "", 136, 16, 28, 12},
    {EDIT, 1052, "", 136, 28, 28, 12},
    {EDIT, 1053, "", 136, 40, 28, 12},
    {EDIT, 1054, "", 136, 52, 28, 12},
    {EDIT, 1055, "", 136, 64, 28, 12},
    {EDIT, 1056, "", 136, 76, 28, 12},
    {EDIT, 1057, "", 136, 88, 28, 12},
    {EDIT, 1058, "", 136, 100, 28, 12},
    {TEXT, -1, "０", 8, 18, 8, 8},
    {TEXT, -1, "１", 8, 30, 8, 8},
    {TEXT, -1, "２", 8, 42, 8, 8},
    {TEXT, -1, "３", 8, 54, 8, 8},
    {TEXT, -1, "４", 8, 66, 8, 8},
    {TEXT, -1, "５", 8, 78, 8, 8},
    {TEXT, -1, "６", 8, 90, 8, 8},
    {TEXT, -1, "７", 8, 102, 8, 8},
    {TEXT, -1, "⑧", 92, 18, 8, 8},
    {TEXT, -1, "⑨", 92, 30, 8, 8},
    {TEXT, -1, "⑩", 92, 42, 8, 8},
    {TEXT, -1, "⑪", 92, 54, 8, 8},
    {TEXT, -1, "⑫", 92, 66, 8, 8},
    {TEXT, -1, "⑬", 92, 78, 8, 8},
    {TEXT, -1, "⑭", 92, 90, 8, 8},
    {TEXT, -1, "⑮", 92, 102, 8, 8},
    {TEXT, -1, "使用中", 20, 4, 24, 8},
    {TEXT, -1, "残り", 52, 4, 16, 8},
    {EDIT, 1063, "", 52, 16, 28, 12},
    {EDIT, 1071, "", 52, 28, 28, 12},
    {EDIT, 1072, "", 52, 40, 28, 12},
    {EDIT, 1073, "", 52, 52, 28, 12},
    {EDIT, 1074, "", 52, 64, 28, 12},
    {EDIT, 1075, "", 52, 76, 28, 12},
    {EDIT, 1076, "", 52, 88, 28, 12},
    {EDIT, 1077, "", 52, 100, 28, 12},
    {TEXT, -1, "使用中", 104, 4, 24, 8},
    {TEXT, -1, "残り", 136, 4, 16, 8},
    {TEXT, -1, "Tr", 7, 4, 10, 10},
    {TEXT, -1, "Tr", 92, 4, 10, 10},
};
// The two lines of the memo are held to their place and size, but their wording is left free.
const Row DLGMEMO_ROWS[] = {
    {DEFAULT_BUTTON, 1, "Exit!", 24, 44, 40, 14},
    {TEXT, -1, nullptr, 20, 16, 52, 8},
    {TEXT, -1, nullptr, 20, 28, 52, 8},
};

// The minus sign is a label of its own, ending at 40 + 6 = 46 where box 1009 begins; the box
// itself has the number style that `ControlStyles` demands of every edit.
const Row DLGEXPORT_ROWS[] = {
    {EDIT, 1004, "", 68, 6, 20, 12},
    {DEFAULT_BUTTON, 1, "Ok!", 8, 89, 36, 14},
    {BUTTON, 2, "No!", 52, 89, 36, 14},
    {TEXT, -1, "ループ回数（1～99）", 4, 8, 62, 8},
    {CHECK, 1005, "ミュートを反映", 4, 21, 88, 12},
    {CHECK, 1006, "トラックごとに書き出す", 4, 34, 88, 12},
    {CHECK, 1007, "ゲーム用ループ", 4, 47, 88, 12},
    {CHECK, 1008, "ラウドネスを揃える", 4, 60, 88, 12},
    {TEXT, -1, "-", 40, 75, 6, 8},
    {EDIT, 1009, "", 46, 73, 20, 12},
    {TEXT, -1, "LUFS", 68, 75, 24, 8},
};

// The boxes it has in common with DLGEXPORT keep their ids there, so 1006 is skipped and 1007
// moves up to y = 34.
const Row DLGMIDIEXPORT_ROWS[] = {
    {EDIT, 1004, "", 68, 6, 20, 12},
    {DEFAULT_BUTTON, 1, "Ok!", 8, 49, 36, 14},
    {BUTTON, 2, "No!", 52, 49, 36, 14},
    {TEXT, -1, "ループ回数（1～99）", 4, 8, 62, 8},
    {CHECK, 1005, "ミュートを反映", 4, 21, 88, 12},
    {CHECK, 1007, "ゲーム用ループ", 4, 34, 88, 12},
};

// A margin of 4 runs all round: the list and the right button both end at x = 216 in a dialog 220
// wide, and the buttons end at y = 123 in one 127 high.
const Row DLGRESTORE_ROWS[] = {
    {LIST, 1004, "", 4, 4, 212, 101},
    {DEFAULT_BUTTON, 1, "Ok!", 120, 109, 44, 14},
    {BUTTON, 2, "No!", 172, 109, 44, 14},
};

// Line n pairs a caption with a value text at y = 6 + 12n, and the value has id 1004 + n: the
// last, n = 7, is 1011 at y = 90. Each value's text in the template is "-".
const Row DLGSOUND_ROWS[] = {
    {DEFAULT_BUTTON, 1, "Ok!", 72, 106, 44, 14},
    {TEXT, -1, "出力", 6, 6, 60, 8},
    {TEXT, 1004, "-", 68, 6, 116, 8},
    {TEXT, -1, "レート", 6, 18, 60, 8},
    {TEXT, 1005, "-", 68, 18, 116, 8},
    {TEXT, -1, "ブロック", 6, 30, 60, 8},
    {TEXT, 1006, "-", 68, 30, 116, 8},
    {TEXT, -1, "要求レイテンシ", 6, 42, 60, 8},
    {TEXT, 1007, "-", 68, 42, 116, 8},
    {TEXT, -1, "実レイテンシ", 6, 54, 60, 8},
    {TEXT, 1008, "-", 68, 54, 116, 8},
    {TEXT, -1, "アンダーラン", 6, 66, 60, 8},
    {TEXT, 1009, "-", 68, 66, 116, 8},
    {TEXT, -1, "最長レンダリング", 6, 78, 60, 8},
    {TEXT, 1010, "-", 68, 78, 116, 8},
    {TEXT, -1, "優先度", 6, 90, 60, 8},
    {TEXT, 1011, "-", 68, 90, 116, 8},
};

// The span only refers to its rows, so they must outlive it; the arrays at namespace scope do.
struct Expected {
  const DialogTemplate* tpl;
  std::span<const Row> rows;
  const char* caption;
  int width, height;
  // Last and defaulted, so that other dialogs can leave them out. A dialog with a "値" row must
  // give both, or the label is compared with (-1, -1).
  int value_x = -1, value_y = -1;  // the shift dialogs' "値"
};

// Compares one template with its entry. A failed ASSERT leaves only this function, so the caller's
// loop still goes on to the remaining dialogs.
void ExpectRows(const Expected& e) {
  const DialogTemplate& t = *e.tpl;
  SCOPED_TRACE(t.name);
  EXPECT_STREQ(t.caption, e.caption);
  EXPECT_EQ(t.width, e.width);
  EXPECT_EQ(t.height, e.height);
  EXPECT_STREQ(t.font_face, "ＭＳ Ｐゴシック");
  EXPECT_EQ(t.font_points, 9);
  // Must stop here on a mismatch: the loop below counts by the expected rows and would index past
  // the end of a shorter template.
  ASSERT_EQ(t.controls.size(), e.rows.size());
  for (size_t i = 0; i < e.rows.size(); ++i) {
    Row r = e.rows[i];
    // Works on a copy, since three dialogs share the table: the same row becomes (9, 32) for
    // DLGPAN and (8, 33) for DLGTRANS. The null test comes first because a std::string can't be
    // built from nullptr.
    if (r.text && std::string(r.text) == "値") r.x = e.value_x, r.y = e.value_y;
    const ControlTemplate& c = t.controls[i];
    // The index names the failing control, as many labels have the same id, -1.
    SCOPED_TRACE("control " + std::to_string(i));
    EXPECT_EQ(c.kind, r.kind);
    EXPECT_EQ(c.id, r.id);
    if (r.text) {
      EXPECT_STREQ(c.text, r.text);
    }
    EXPECT_EQ(c.x, r.x);
    EXPECT_EQ(c.y, r.y);
    EXPECT_EQ(c.width, r.width);
    EXPECT_EQ(c.height, r.height);
  }
}

TEST(Templates, EveryDialogMatchesItsTable) {
  const Expected all[] = {
      {&DLGSETTING, DLGSETTING_ROWS, "曲設定", 131, 151},
      {&DLGWAVE, DLGWAVE_ROWS, "波形選択", 134, 135},
      {&DLGDELETE, DLGDELETE_ROWS, "範囲消去", 78, 51},
      {&DLGCOPY, DLGCOPY_ROWS, "コピー", 111, 101},
      {&DLGPAN, SHIFT_ROWS, "範囲パンポット変更", 86, 83, 9, 32},
      {&DLGTRANS, SHIFT_ROWS, "トランスポート変更", 86, 83, 8, 33},
      {&DLGVOLUME, SHIFT_ROWS, "範囲ボリューム変更", 86, 83, 8, 34},
      {&PLAYER, PLAYER_ROWS, "プレイヤー", 75, 35},
      {&TRACK, TRACK_ROWS, "編集トラック", 159, 31},
      {&DLGUSED, DLGUSED_ROWS, "使用音譜数", 175, 139},
      {&DLGMEMO, DLGMEMO_ROWS, "メモ", 87, 63},
      {&DLGEXPORT, DLGEXPORT_ROWS, "音声書き出し", 96, 108},
      {&DLGMIDIEXPORT, DLGMIDIEXPORT_ROWS, "MIDI書き出し", 96, 69},
      {&DLGRESTORE, DLGRESTORE_ROWS, "復元", 220, 127},
      {&DLGSOUND, DLGSOUND_ROWS, "音声の状態", 188, 126},
  };
  // A template added to the program without an entry here fails on the count, even though the loop
  // below would never visit it.
  EXPECT_EQ(AllDialogTemplates().size(), std::size(all));
  for (const Expected& e : all)
    ExpectRows(e);
}

TEST(Templates, WindowStylesAndPlacement) {
  for (const DialogTemplate* t : AllDialogTemplates()) {
    SCOPED_TRACE(t->name);
    // Told by address, not by name. The two panels are visible from the start and not centred;
    // every other dialog is the reverse.
    const bool panel = t == &PLAYER || t == &TRACK;
    EXPECT_EQ((t->style & DS_VISIBLE) != 0, panel);
    EXPECT_EQ((t->style & DS_CENTRE) != 0, !panel);
    EXPECT_EQ((t->style & DS_SYSMENU) != 0, t == &DLGSETTING);  // the only close box
    EXPECT_TRUE(t->style & DS_CAPTION);
    EXPECT_TRUE(t->style & DS_MODALFRAME);
    // Compares pointers, so the lookup has to return this very template; two templates of the same
    // name would make one of them fail.
    EXPECT_EQ(FindDialogTemplate(t->name), t);
  }
  // Only the panels' positions are checked, as the other dialogs are centred.
  EXPECT_EQ(PLAYER.x, 320);
  EXPECT_EQ(PLAYER.y, 180);
  EXPECT_EQ(TRACK.x, 235);
  EXPECT_EQ(TRACK.y, 238);
  EXPECT_EQ(FindDialogTemplate("NOSUCH"), nullptr);
}

TEST(Templates, ControlStyles) {
  for (const DialogTemplate* t : AllDialogTemplates()) {
    for (const ControlTemplate& c : t->controls) {
      SCOPED_TRACE(std::string(t->name) + " " + std::to_string(c.id));
      if (c.kind == EDIT) {
        // Compared with the whole mask, not with 0, so that every bit of the style must be set,
        // should it have more than one.
        EXPECT_EQ(c.style & CS_EDIT_NUMBER, CS_EDIT_NUMBER);
        const bool read_only = t == &PLAYER || t == &TRACK || t == &DLGUSED;
        EXPECT_EQ((c.style & CS_READ_ONLY) != 0, read_only);
        // Narrower than read-only: DLGUSED's boxes can't be edited either, but they are not
        // centred.
        EXPECT_EQ((c.style & CS_CENTRE) != 0, t == &PLAYER || t == &TRACK);
      }
      if (c.kind == LIST) {
        // Equality, not a mask: a list may carry no further style, and this includes DLGRESTORE's
        // large one.
        EXPECT_EQ(c.style, CS_LIST_CHOOSER);
      }
    }
  }
  // Right-aligned: the wait and the eight frequencies of the settings, not the loop fields.
  for (const ControlTemplate& c : DLGSETTING.controls) {
    if (c.kind != EDIT) continue;
    // Checks both directions: 1004 and 1006 fail if they have the flag, any other edit if it lacks
    // it.
    EXPECT_EQ((c.style & CS_RIGHT) != 0, c.id != 1004 && c.id != 1006) << c.id;
  }
  // Extended right style: the player's step box and both track panel boxes.
  for (const DialogTemplate* t : {&PLAYER, &TRACK}) {
    for (const ControlTemplate& c : t->controls) {
      if (c.kind != EDIT) continue;
      // A flag apart from CS_RIGHT, and it may stand beside CS_CENTRE: the player's 1005 must have
      // both, its 1006 only the centring.
      EXPECT_EQ((c.style & CS_EX_RIGHT) != 0, !(t == &PLAYER && c.id == 1006)) << c.id;
    }
  }
}

TEST(Templates, TheMenuHasItsFivePositionsAndIds) {
  EXPECT_STREQ(MURVANE_MENU.name, "MURVANEMENU");
  ASSERT_EQ(MURVANE_MENU.positions.size(), 5u);
  // Guards the fixed count of 5 in the loop below, and the index 4 after it.
  const struct {
    const char* text;
    std::vector<std::pair<int, const char*>> items;
  } expected[] = {
      {"ファイル",
       {{40011, "新規作成"},
        {40007, "開く"},
        {40016, "上書き保存"},
        {40006, "別名で保存"},
        {40019, "音声書き出し..."},
        {40024, "MIDI書き出し..."},
        {40026, "MIDI読み込み..."},
        {40020, "復元..."},
        {0, nullptr},
        {40008, "終了"}}},
      {"設定", {{1002, "曲設定"}, {40005, "波形選択"}, {40025, "リミッター"}}},
      {"範囲編集",
       {{40012, "コピー"},
        {40013, "パンポット"},
        {40015, "ボリューム"},
        {40014, "トランスポーズ"},
        {40010, "消去"},
        {0, nullptr},
        {40021, "元に戻す"},
        {40022, "やり直し"}}},
      {"デバッグ", {{40017, "音譜残量"}, {40023, "音声の状態..."}}},
      {"メモ", {}},
  };
  for (size_t p = 0; p < 5; ++p) {
    const MenuPositionTemplate& pos = MURVANE_MENU.positions[p];
    EXPECT_STREQ(pos.text, expected[p].text);
    // A wrong count ends the whole test, so later positions go unchecked until it is put right.
    ASSERT_EQ(pos.items.size(), expected[p].items.size()) << p;
    for (size_t i = 0; i < pos.items.size(); ++i) {
      EXPECT_EQ(pos.items[i].id, expected[p].items[i].first);
      // Separators are the entries with id 0, and their text must be null, not empty.
      if (expected[p].items[i].second)
        EXPECT_STREQ(pos.items[i].text, expected[p].items[i].second);
      else
        EXPECT_EQ(pos.items[i].text, nullptr);
      // Only the limiter's entry carries a check mark.
      EXPECT_EQ(pos.items[i].checkable, pos.items[i].id == 40025) << pos.items[i].id;
    }
  }
  // "メモ" has no items to carry a command, so the position itself holds the id.
  EXPECT_EQ(MURVANE_MENU.positions[4].command_id, 40018);
}

}  // namespace
