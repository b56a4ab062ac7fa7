// The loop passes dialog of the exports: 1 to 99 passes, typed over the last ones (1 at first).

#include "app/screens/export_dialog.h"

#include <string>
#include <string_view>

#include "app/screens/export_dialog_texts.h"
#include "app/screens/screens.h"
#include "player/song_export.h"
#include "resources/templates.h"

namespace {

constexpr int PASSES_TEXT_LIMIT = 16;
// The target's field holds its digits after a fixed minus: 5 to 30, for -5 to -30 LUFS.
constexpr int LOUDNESS_TEXT_LIMIT = 16;
constexpr int DEFAULT_LOUDNESS = 14;

ExportChoice last_choice;
int shown_passes = EXPORT_MIN_PASSES;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  return text;
}

// Digits only, blanks around them allowed, 1 to 99; 0 for anything else.
int ParsePasses(std::string_view text) {
  text = Trimmed(text);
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
    // The MIDI export's dialog has no loudness.
    if (DialogItem(dialog, EXPORT_LOUDNESS_ID)) {
      CheckBox(dialog, EXPORT_LOUDNESS_ID, false);
      SetItemNumber(dialog, EXPORT_LOUDNESS_LUFS_ID, DEFAULT_LOUDNESS);
    }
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
    std::optional<double> loudness;
    if (DialogItem(dialog, EXPORT_LOUDNESS_ID) && IsBoxChecked(dialog, EXPORT_LOUDNESS_ID)) {
      const std::string digits(
          Trimmed(GetItemText(dialog, EXPORT_LOUDNESS_LUFS_ID, LOUDNESS_TEXT_LIMIT)));
      double lufs = 0;
      if (digits.empty() || digits[0] == '-' || !ParseLoudnessTarget("-" + digits, lufs) ||
          digits.find('.') != std::string::npos) {
        ShowMessage(dialog, MSG_LOUDNESS_WRONG, CAPTION_LOUDNESS);
        return 1;
      }
      loudness = lufs;
    }
    last_choice.honour_mutes = IsBoxChecked(dialog, EXPORT_MUTES_ID);
    last_choice.write_stems = IsBoxChecked(dialog, EXPORT_STEMS_ID);
    last_choice.game_loop = game_loop;
    last_choice.loudness = loudness;
    EndDialog(dialog, passes);
    return 1;
  }
  if (id == ID_CANCEL) {
    EndDialog(dialog, 0);
    return 1;
  }
  return 0;
}
