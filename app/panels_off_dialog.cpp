/*
 * Disables both panels when the dialog opens and enables them again just before OK ends it.
 */
#include "app/panels_off_dialog.h"

#include "app/shell.h"

int PanelsOffDialogProc(WindowHandle dialog, int event, int id, int) {
  if (event == DLG_INIT) {
    EnableBothPanels(false);
    return 1;
  }
  if (event == DLG_COMMAND && id == ID_OK) {
    EnableBothPanels(true);
    EndDialog(dialog, 0);
    return 1;
  }
  return 0;
}
