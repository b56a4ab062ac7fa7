#pragma once

#include <optional>
// The loop passes dialog of the exports (DLGEXPORT, and DLGMIDIEXPORT with the same fields
// but no "トラックごとに書き出す"); its procedure is ExportDialogProc (app/screens/screens.h).

// What the dialog last closed with on "Go": "ミュートを反映", "トラックごとに書き出す" and
// "ゲーム用ループ" (it greys the passes, and the dialog then gives 1 pass), and
// "ラウドネスを揃える" with its target (LUFS; DLGEXPORT only). All unset each time it opens (the
// target field shows 14, for -14 LUFS, the common streaming target).
struct ExportChoice {
  bool honour_mutes = false;
  bool write_stems = false;
  bool game_loop = false;
  std::optional<double> loudness;
};
ExportChoice LastExportChoice();
// The passes the dialog opens with from now on (1 until set; out of 1..99 counts as 1).
void ShowExportPasses(int passes);
