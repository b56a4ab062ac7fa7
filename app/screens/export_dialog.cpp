// The loop passes dialog of the exports: 1 to 99 passes, typed over the last ones (1 at first).

#include "app/screens/export_dialog.h"

#include <string_view>

#include "app/screens/export_dialog_texts.h"
#include "app/screens/screens.h"
#include "player/song_export.h"
#include "resources/templates.h"

namespace {

constexpr int PASSES_TEXT_LIMIT = 16;

ExportChoice last_choice;
int shown_passes = EXPORT_MIN_PASSES;

// Digits only, blanks around them allowed, 1 to 99; 0 for anything else.
int ParsePasses(std::string_view text) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  if (text.empty() || text.size() > 2) return 0;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n >= EXPORT_MIN_PASSES && n <= EXPORT_MAX_PASSES ? n : 0;
}

}  // namespace

void ShowExportPasses(int passes) {
  shown_passes = passes >= EXPORT_MIN_PASSES && passes <= EXPORT_MAX_PASSES ? passes
                                                                           : EXPORT_MIN_PASSES;
}

ExportChoice LastExportChoice() {
  return last_choice;
}

int ExportDialogProc(WindowHandle dialog, int event, int id, int) {
  if (event == DLG_INIT) {
    SetItemNumber(dialog, EXPORT_PASSES_ID, shown_passes);
    // The field has the focus; with its text selected, a typed number replaces the default.
    SelectItemText(dialog, EXPORT_PASSES_ID);
    CheckBox(dialog, EXPORT_MUTES_ID, false);
    CheckBox(dialog, EXPORT_STEMS_ID, false);
    if (DialogItem(dialog, EXPORT_GAME_LOOP_ID)) CheckBox(dialog, EXPORT_GAME_LOOP_ID, false);
    last_choice = {};
    return 1;
  }
  if (event != DLG_COMMAND) return 0;
  const bool game_loop =
      DialogItem(dialog, EXPORT_GAME_LOOP_ID) && IsBoxChecked(dialog, EXPORT_GAME_LOOP_ID);
  if (id == EXPORT_GAME_LOOP_ID) {
    // A game's loop is one pass, which the player repeats.
    EnableWindow(DialogItem(dialog, EXPORT_PASSES_ID), !game_loop);
    return 1;
  }
  if (id == ID_OK) {
    const int passes =
        game_loop ? 1 : ParsePasses(GetItemText(dialog, EXPORT_PASSES_ID, PASSES_TEXT_LIMIT));
    if (passes == 0) {
      ShowMessage(dialog, MSG_PASSES_WRONG, CAPTION_PASSES);
      return 1;
    }
    last_choice.honour_mutes = IsBoxChecked(dialog, EXPORT_MUTES_ID);
    last_choice.write_stems = IsBoxChecked(dialog, EXPORT_STEMS_ID);
    last_choice.game_loop = game_loop;
    EndDialog(dialog, passes);
    return 1;
  }
  if (id == ID_CANCEL) {
    EndDialog(dialog, 0);
    return 1;
  }
  return 0;
}
