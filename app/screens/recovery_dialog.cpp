// "復元": the kept copies, newest first. OK ends with the chosen entry's number (from 1);
// No!, Esc or OK without a choice end with 0.

#include "app/screens/recovery_dialog.h"

#include <utility>

#include "app/screens/screens.h"
#include "resources/templates.h"

namespace {

std::vector<std::string> restore_entries;

}  // namespace

void SetRestoreEntries(std::vector<std::string> entries) {
  restore_entries = std::move(entries);
}

int RecoveryDialogProc(WindowHandle dialog, int event, int id, int /*code*/) {
  if (event == DLG_INIT) {
    for (const std::string& entry : restore_entries)
      ListAddString(dialog, RESTORE_LIST_ID, entry);
    if (!restore_entries.empty()) ListSetSelection(dialog, RESTORE_LIST_ID, 0);
    return 1;
  }
  if (event != DLG_COMMAND) return 0;
  if (id == ID_OK) {
    const int row = ListGetSelection(dialog, RESTORE_LIST_ID);
    if (row >= 0) EndDialog(dialog, row + 1);
    return 1;
  }
  if (id == ID_CANCEL) {
    EndDialog(dialog, 0);
    return 1;
  }
  return 0;
}
