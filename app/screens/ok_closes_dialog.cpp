/*
 * Closes a dialog on OK alone, leaving every other command unhandled.
 */
#include "app/screens/ok_closes_dialog.h"

int OkClosesDialogProc(WindowHandle dialog, int event, int id, int) {
  if (event == DLG_INIT) return 1;
  if (event == DLG_COMMAND && id == ID_OK) {
    EndDialog(dialog, 0);
    return 1;
  }
  return 0;
}
