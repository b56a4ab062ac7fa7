#pragma once
// The loop passes dialog of the exports (DLGEXPORT, and DLGMIDIEXPORT with the same fields
// but no "トラックごとに書き出す"); its procedure is ExportDialogProc (app/screens/screens.h).

// What the dialog last closed with on "Go": "ミュートを反映" and "トラックごとに書き出す".
// Both unset each time it opens.
struct ExportChoice {
  bool honour_mutes = false;
  bool write_stems = false;
};
ExportChoice LastExportChoice();
